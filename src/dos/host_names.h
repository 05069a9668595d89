#pragma once
// Host path pieces the DOS layer builds its paths from.
#include <string>
#include <string_view>

namespace vlm::dos::detail {

// ASCII upper case; every other byte unchanged.
std::string fold(std::string_view name);
// dir + "/" + name, without doubling a separator already at the end of dir.
std::string join(std::string_view dir, std::string_view name);
// A host path split at its last "/": parent directory and last component.
struct HostSplit {
  std::string parent;
  std::string name;
};
HostSplit split_last(const std::string& host_path);

// resolve() in two parts: for a DOS path whose last component is a plain
// name, the host directory and the host name in it (resolve() joins them);
// for any other path the whole host path, with an empty name. False where
// resolve() gives nothing. `out` is overwritten, reusing its capacity.
bool resolve_split(std::string_view dos_path, HostSplit& out);

}  // namespace vlm::dos::detail
