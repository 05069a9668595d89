/*
 * Folds, compares, joins and splits names purely as strings, never asking the host whether they
 * exist.
 */
#include "dos/internal/host_names.h"

#include <algorithm>

#include "text/text.h"

namespace vlm::dos::detail {

std::string fold(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

int compare_folded(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Compared unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
    const auto x = static_cast<unsigned char>(ascii_upper(a[i]));
    const auto y = static_cast<unsigned char>(ascii_upper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool folded_less(std::string_view a, std::string_view b) {
  const int c = compare_folded(a, b);
  // The tie-break puts "A" before "a", keeping names that fold alike distinct.
  return c != 0 ? c < 0 : a < b;
}

std::string join(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

HostSplit split_last(const std::string& host_path) {
  std::size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return {std::string("."), host_path};
  // The root keeps its slash: "/x" gives "/" and "x", "/a/b" gives "/a" and "b".
  return {host_path.substr(0, slash == 0 ? 1 : slash), host_path.substr(slash + 1)};
}

}  // namespace vlm::dos::detail
