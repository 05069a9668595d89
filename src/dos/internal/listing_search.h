#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/internal/host_names.h"
#include "dos/internal/listing_cache.h"
#include "dos/names.h"
#include "dos/search.h"

namespace vlm::dos::detail {

// A directory search over a sorted listing: "." and ".." when directories are
// wanted, then every group of case-twins once, as the host name a path would
// resolve to, kept when attributes and pattern allow. `look(name, st)` fills
// `st` for the chosen host name; false leaves the name out (gone, or a link
// out of the drive). Folder searches by path and beneath a held root differ
// only there.
template <class Look>
void search_listing(const Listing& l, std::string_view name_pattern, std::uint8_t attributes,
                    std::vector<FindEntry>& out, Look&& look) {
  const bool want_dirs = (attributes & attr_directory) != 0;
  const bool want_hidden = (attributes & attr_hidden) != 0;
  if (want_dirs) {
    for (std::string_view dots : {".", ".."}) {
      if (pattern_matches(name_pattern, dots)) out.push_back({std::string(dots), attr_directory, 0});
    }
  }
  std::string upper;
  for (std::size_t i = 0; i < l.names.size();) {
    upper = fold(l.name(l.names[i]));
    TwinChoice<const Listing::Name> choice(upper);
    std::size_t j = i;
    for (; j < l.names.size() && compare_folded(l.name(l.names[j]), upper) == 0; ++j) {
      choice.offer(l.name(l.names[j]), &l.names[j]);
    }
    const Listing::Name& picked = *choice.chosen();
    i = j;
    const bool hidden = upper[0] == '.';
    const std::string_view dos_name = hidden ? std::string_view(upper).substr(1) : std::string_view(upper);
    if (hidden && !want_hidden) continue;
    if (!valid_dos_name(dos_name) || !pattern_matches(name_pattern, dos_name)) continue;
    struct stat st {};
    if (!look(picked, st)) continue;
    const bool is_dir = S_ISDIR(st.st_mode);
    if (is_dir && !want_dirs) continue;
    std::uint8_t attrs = is_dir ? attr_directory : 0;
    if (hidden) attrs |= attr_hidden;
    if ((st.st_mode & 0222) == 0) attrs |= attr_read_only;
    out.push_back({upper, attrs, is_dir ? 0 : static_cast<std::int64_t>(st.st_size),
                   static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
  }
}

}  // namespace vlm::dos::detail
