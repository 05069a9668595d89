#pragma once
// Links on a drive are followed only while they stay inside the real path of
// the drive's root; one that leads out counts as absent. The drive entry
// itself may point anywhere: its target is the root.
#include <cstdint>
#include <string>

namespace vlm::dos::detail {

class Confinement {
 public:
  // The root as named; its real path is taken when first needed.
  explicit Confinement(std::string root) : root_(std::move(root)) {}

  // Whether a host path on the drive, links followed, lies inside the root.
  // A path that cannot be followed to its end (a dangling link) is not.
  bool holds(const std::string& host_path) const;

 private:
  std::string root_;
  mutable bool known_ = false;
  mutable std::string real_;  // empty when the root has no real path
};

// Whether an entry of this readdir type may be a link, so that following it
// needs the check.
bool may_be_link(std::uint8_t type);

}  // namespace vlm::dos::detail
