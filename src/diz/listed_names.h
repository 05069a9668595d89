#pragma once
// The file names a description file lists, as the conversion would take
// them from its entry lines, kept in the 11-character form in which DOS
// compares names.
#include <string_view>
#include <vector>

#include "dos/names.h"

namespace vlm::diz {

class ListedNames {
 public:
  // `list` is the description file's bytes, read in the conversion's pieces.
  explicit ListedNames(std::string_view list);
  // Whether a file of that name is listed, compared as DOS compares names.
  bool holds(std::string_view name) const;

 private:
  std::vector<dos::FcbName> names_;  // sorted
};

// The description file's pieces as the conversion reads them: at most
// descr_piece_limit bytes, ending after the first LF if one comes sooner.
template <typename Each>
void for_each_piece(std::string_view bytes, std::size_t limit, Each&& each) {
  while (!bytes.empty()) {
    const std::size_t lf = bytes.substr(0, limit).find('\n');
    const std::size_t take = lf == std::string_view::npos ? std::min(limit, bytes.size()) : lf + 1;
    each(bytes.substr(0, take));
    bytes.remove_prefix(take);
  }
}

}  // namespace vlm::diz
