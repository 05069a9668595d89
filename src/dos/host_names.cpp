/*
 * Works on host names and paths purely as text, never asking the file system.
 */
#include "dos/host_names.h"

namespace vlm::dos::detail {

std::string fold(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string join(std::string_view dir, std::string_view name) {
  std::string out(dir);
  // An empty dir also gets the slash, so "" and "A" give "/A".
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

HostSplit split_last(const std::string& host_path) {
  std::size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return {std::string("."), host_path};
  // For "/a" the slash itself stays as parent, not an empty string.
  return {host_path.substr(0, slash == 0 ? 1 : slash), host_path.substr(slash + 1)};
}

}  // namespace vlm::dos::detail
