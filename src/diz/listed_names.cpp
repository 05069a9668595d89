#include "diz/listed_names.h"

#include <algorithm>
#include <string>

#include "convert/entry_line.h"

namespace vlm::diz {

ListedNames::ListedNames(std::string_view list) {
  std::string buffer;
  for_each_piece(list, descr_piece_limit, [&](std::string_view piece) {
    const std::optional<EntryView> entry = split_entry_view(clip_piece(piece, buffer), 0, 0);
    if (!entry) return;
    // A line of the name alone keeps its line end in the name token.
    std::string_view name = entry->file_name;
    while (!name.empty() && (name.back() == '\r' || name.back() == '\n')) name.remove_suffix(1);
    if (!name.empty()) names_.push_back(dos::fcb_form(name));
  });
  std::sort(names_.begin(), names_.end());
}

bool ListedNames::holds(std::string_view name) const {
  return std::binary_search(names_.begin(), names_.end(), dos::fcb_form(name));
}

}  // namespace vlm::diz
