#pragma once
// Which host directory a DOS path reaches, links followed, so a walk of the
// directory tree can tell when a link leads back into a directory it is
// already inside.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vlm::dos {

struct DirIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const DirIdentity&) const = default;
};

// The directory a DOS path names; nothing when it names no directory. Two
// paths that reach the same directory give the same identity.
std::optional<DirIdentity> directory_identity(std::string_view dos_path);

}  // namespace vlm::dos
