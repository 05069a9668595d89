/*
 * Opens directories by holding the chain from the drive's base down to the last one reached, so a
 * call opens only the levels that differ. Paths that are not plain go by full path instead. The
 * returned pointer holds only until the next call, which may replace or move its target.
 */
#include "dos/held_directories.h"

namespace vlm::dos {

Directory* HeldDirectories::open(std::string_view relative, const std::string& full_path) {
  // Split in one pass into a list kept between calls: a conversion asks
  // once per directory, for paths as deep as the disc.
  std::vector<std::string_view>& parts = parts_;
  parts.clear();
  bool plain = !relative.empty();
  for (std::size_t at = 0; plain && at < relative.size();) {
    std::size_t end = at;
    while (end < relative.size() && relative[end] != '\\' && relative[end] != '/') ++end;
    const std::string_view part = relative.substr(at, end - at);
    at = end + 1;
    plain = !part.empty() && part != "." && part != "..";
    parts.push_back(part);
  }
  if (held_.empty() && plain) {
    Directory base = Directory::open(drive_);
    if (base) held_.push_back({std::string(), std::move(base)});
  }
  if (!plain || held_.empty()) {
    single_ = Directory::open(full_path);
    return single_ ? &single_ : nullptr;
  }
  std::size_t common = 0;
  // held_[0] is the base, hence the + 1: with base, A, B held, A\C keeps base and A, then opens C.
  while (common < parts.size() && common + 1 < held_.size() && held_[common + 1].component == parts[common]) {
    ++common;
  }
  held_.resize(common + 1);
  for (std::size_t k = common; k < parts.size(); ++k) {
    Directory sub = held_.back().dir.open_below(parts[k]);
    // Levels opened before the failure stay held for later calls.
    if (!sub) return nullptr;
    held_.push_back({std::string(parts[k]), std::move(sub)});
  }
  return &held_.back().dir;
}

}  // namespace vlm::dos
