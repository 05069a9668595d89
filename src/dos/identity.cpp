#include "dos/identity.h"

#include <sys/stat.h>

#include "dos/paths.h"

namespace vlm::dos {

std::optional<DirIdentity> directory_identity(std::string_view dos_path) {
  const std::optional<std::string> host = resolve(dos_path);
  if (!host) return std::nullopt;
  struct stat st {};
  if (::stat(host->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return DirIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace vlm::dos
