#pragma once
// Operations on host files and folders that DOS paths have been resolved
// to: what a folder drive and the host paths outside the drives share.
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/files.h"
#include "dos/internal/host_names.h"
#include "dos/identity.h"
#include "dos/search.h"

namespace vlm::dos::detail {

// The host path a split stands for (resolve() joins it so).
std::string whole(const HostSplit& split);

// Opens a host file that must be a regular one; for writing and appending
// it is created when missing. Not open on failure (reported).
File open_host_file(std::string host_path, Mode mode);
// regular_file_length() of a resolved path.
std::optional<std::int64_t> host_file_length(const HostSplit& split);
// A split kept from call to call for host_file_length(), so that the
// directory part costs no allocation.
HostSplit& length_split();
// Search::first() over a host directory; false when nothing can be listed
// (reported).
// With `confine`, links leading out of the drive are left out.
class Confinement;
bool list_host_directory(const std::string& host_dir, std::string_view name_pattern,
                         std::uint8_t attributes, std::vector<FindEntry>& out,
                         const Confinement* confine = nullptr);
// Whether the permission bits alone let this process read the file (an
// access list or capability may still allow what they refuse).
bool mode_allows_read(const struct stat& st);
// The directory a host path reaches, links followed.
std::optional<DirIdentity> host_directory_identity(const std::string& host_path);

}  // namespace vlm::dos::detail
