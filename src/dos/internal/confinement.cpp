/*
 * Compares real paths as text, the root's resolved on first use and kept, the other resolved on
 * each call.
 */
#include "dos/internal/confinement.h"

#include <dirent.h>

#include <cstdlib>
#include <memory>

namespace vlm::dos::detail {

namespace {

std::string real_path(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

}  // namespace

bool Confinement::holds(const std::string& host_path) const {
  if (!known_) {
    // An empty result is kept too, so later calls stay false.
    real_ = real_path(root_);
    known_ = true;
  }
  if (real_.empty()) return false;
  const std::string real = real_path(host_path);
  if (real.empty() || real.compare(0, real_.size(), real_) != 0) return false;
  // Root /srv/c holds /srv/c/a but not /srv/cd.
  return real.size() == real_.size() || real_ == "/" || real[real_.size()] == '/';
}

// An unknown type cannot rule a link out.
bool may_be_link(std::uint8_t type) { return type == DT_LNK || type == DT_UNKNOWN; }

}  // namespace vlm::dos::detail
