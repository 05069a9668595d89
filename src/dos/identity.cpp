/*
 * Finds a directory's device and inode pair: a path that names a drive is answered by that drive,
 * any other is resolved to a host path and checked with stat().
 */
#include "dos/identity.h"

#include <sys/stat.h>

#include "dos/internal/drive_table.h"
#include "dos/internal/host_files.h"
#include "dos/internal/host_names.h"
#include "dos/paths.h"

namespace vlm::dos {

std::optional<DirIdentity> directory_identity(std::string_view dos_path) {
  if (detail::names_drive(dos_path) && dos_path.find('\0') == std::string_view::npos) {
    Drive* drive = detail::find_drive(dos_path[0]);
    if (drive == nullptr) return std::nullopt;
    // The first two characters are dropped: "D:\GAMES" is passed on as "\GAMES".
    return drive->directory_identity(dos_path.substr(2));
  }
  const std::optional<std::string> host = resolve(dos_path);
  if (!host) return std::nullopt;
  return detail::host_directory_identity(*host);
}

namespace detail {

std::optional<DirIdentity> host_directory_identity(const std::string& host_path) {
  struct stat st {};
  // stat() follows links, so a link to a directory yields its target's pair.
  if (::stat(host_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return host_id_of(st);
}

}  // namespace detail

HostId host_id_of(const struct stat& st) {
  return HostId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace vlm::dos
