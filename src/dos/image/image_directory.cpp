/*
 * Packs the names of one directory into a single string, with entries that refer into it, and
 * finds names by binary search. Entries may be added in any order, but sort() has to run before
 * find(), which relies on the folded order.
 */
#include <algorithm>
#include <numeric>

#include "dos/internal/host_names.h"
#include "dos/image/image_index.h"

namespace vlm::dos {

FileIdentity identity_of(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                      static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::int64_t>(st.st_size),
                      static_cast<std::int64_t>(st.st_mtim.tv_sec),
                      static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

void ImageDirectory::add(std::string_view name, const ImageEntry& e) {
  ImageEntry kept = e;
  // An offset stays good when names_ grows and moves; a pointer would not.
  kept.name_at = static_cast<std::uint32_t>(names_.size());
  kept.name_size = static_cast<std::uint16_t>(name.size());
  names_ += name;
  entries_.push_back(kept);
}

void ImageDirectory::sort() {
  std::stable_sort(entries_.begin(), entries_.end(), [this](const ImageEntry& a, const ImageEntry& b) {
    const int c = detail::compare_folded(name(a), name(b));
    return c != 0 ? c < 0 : name(a) < name(b);
  });
  entries_.shrink_to_fit();
  names_.shrink_to_fit();
}

const ImageEntry* ImageDirectory::find(std::string_view wanted) const {
  auto from = std::lower_bound(entries_.begin(), entries_.end(), wanted, [this](const ImageEntry& e, std::string_view n) {
    return detail::compare_folded(name(e), n) < 0;
  });
  detail::TwinChoice<const ImageEntry> choice(wanted);
  // Names equal but for case form one run starting at `from`; each is offered until the choice
  // needs no more.
  for (auto it = from; it != entries_.end() && detail::compare_folded(name(*it), wanted) == 0; ++it) {
    if (!choice.offer(name(*it), &*it)) break;
  }
  return choice.chosen();
}

}  // namespace vlm::dos
