#pragma once
// Which host file or directory a DOS path reaches, links followed, so a walk
// of the directory tree can tell when a link leads back into a directory it
// is already inside.
#include <cstdint>
#include <optional>
#include <string_view>

struct stat;

namespace vlm::dos {

// Which host file or directory something is, by its (device, inode) pair:
// equal for the same one however it is reached.
struct HostId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const HostId&) const = default;
};
// The pair of what a stat() describes.
HostId host_id_of(const struct stat& st);

using DirIdentity = HostId;

// The directory a DOS path names; nothing when it names no directory. Two
// paths that reach the same directory give the same identity.
std::optional<DirIdentity> directory_identity(std::string_view dos_path);

}  // namespace vlm::dos
