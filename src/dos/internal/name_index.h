#pragma once
// The names of one directory held open, for case-blind lookups: the names
// lie one after the other in one block of text, found through a hash of
// their upper-cased form, so a directory is indexed in one pass and each
// lookup costs one probe or two.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace vlm::dos::detail {

class NameIndex {
 public:
  struct Name {
    std::uint32_t at = 0;
    std::uint16_t size = 0;
    std::uint8_t type = 0;  // DT_* as readdir gave it
    // The top byte of the name's hash: most other names on a probe path
    // differ in it, so they are passed over without comparing text.
    std::uint8_t tag = 0;
    // Another name folds as this one does, so a lookup that finds it must
    // choose between them.
    bool twinned = false;
  };

  void add(std::string_view name, std::uint8_t type);
  // Builds the table once every name is added.
  void build();
  // The name a DOS component stands for: the exact name when present, else
  // the first case-insensitive match in byte order; nullptr when none.
  const Name* match(std::string_view component) const;
  std::string_view name(const Name& n) const { return std::string_view(text_.get() + n.at, n.size); }
  // The same name ended by a NUL, for a system call.
  const char* c_name(const Name& n) const { return text_.get() + n.at; }
  // The hash names are placed by: names that fold alike hash alike. The
  // slot is its low bits, the tag its top byte.
  static std::uint32_t hash_folded(std::string_view name);

 private:
  // Each name followed by a NUL, in a block grown by hand: a std::string
  // would check and end itself again on every append.
  std::unique_ptr<char[]> text_;
  std::size_t text_size_ = 0;
  std::size_t text_room_ = 0;
  std::vector<Name> names_;
  std::vector<std::uint32_t> table_;  // 1 + index into names_, 0 for a free slot
};

}  // namespace vlm::dos::detail
