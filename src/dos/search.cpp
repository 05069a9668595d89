// Directory search as DOS returns it: "." and "..", then the valid 8.3 names
// upper-cased, each once, in byte order.
#include <sys/stat.h>

#include "dos/search.h"

#include "dos/internal/confinement.h"
#include "dos/internal/drive_table.h"
#include "dos/internal/failure.h"
#include "dos/internal/host_files.h"
#include "dos/internal/host_names.h"
#include "dos/internal/listing_cache.h"
#include "dos/internal/listing_search.h"
#include "dos/names.h"
#include "dos/paths.h"

namespace vlm::dos {

// Gathers the whole result through list(), then hands out the first entry with next(). A directory
// that was listed but held no match also returns false, with failure() left at its default; only a
// failed list() fills it in.
bool Search::first(std::string_view pattern, std::uint8_t attributes, FindEntry& out) {
  failure_ = Failure{};
  if (list(pattern, attributes)) return next(out);
  failure_ = detail::last_failure();
  return false;
}

bool Search::list(std::string_view pattern, std::uint8_t attributes) {
  entries_.clear();
  position_ = 0;
  // Names no listing holds: nothing matches.
  if (pattern.find('\0') != std::string_view::npos) return true;

  // The separator stays with the directory: "D:\GAMES\*.*" splits into "D:\GAMES\" and "*.*".
  // Without a separator, "D:*.TXT" splits after the colon into "D:" and "*.TXT".
  std::size_t last_sep = pattern.find_last_of("\\/");
  std::string_view dir_part;
  std::string_view name_pattern;
  if (last_sep != std::string_view::npos) {
    dir_part = pattern.substr(0, last_sep + 1);
    name_pattern = pattern.substr(last_sep + 1);
  } else if (pattern.size() >= 2 && pattern[1] == ':') {
    dir_part = pattern.substr(0, 2);
    name_pattern = pattern.substr(2);
  } else {
    name_pattern = pattern;
  }
  // A pattern ending in its directory, such as "D:\GAMES\", matches nothing, yet counts as listed
  // and so leaves no failure.
  if (name_pattern.empty()) return true;

  if (dir_part.empty()) {
    if (!detail::list_host_directory(home(), name_pattern, attributes, entries_)) return false;
  } else if (detail::names_drive(dir_part)) {
    Drive* drive = detail::find_drive(dir_part[0]);
    if (drive == nullptr) {
      detail::fail_with_code(-1);
      return false;
    }
    // The drive gets the path without letter and colon: "\GAMES\" for "D:\GAMES\", an empty one
    // for "D:".
    if (!drive->list(dir_part.substr(2), name_pattern, attributes, entries_)) return false;
  } else {
    std::optional<std::string> host = resolve(dir_part);
    if (!host) {
      detail::fail_with_code(-1);
      return false;
    }
    if (!detail::list_host_directory(*host, name_pattern, attributes, entries_)) return false;
  }
  return true;
}

namespace detail {

bool list_host_directory(const std::string& host_dir, std::string_view name_pattern,
                         std::uint8_t attributes, std::vector<FindEntry>& out, const Confinement* confine) {
  const Listing& l = listing(host_dir);
  if (!l.readable) {
    fail_with_errno(l.error);
    return false;
  }

  // The path uses the name as the listing spells it, since host names are case-sensitive. stat()
  // follows links, so `st` describes the target, and a dangling link gives false.
  search_listing(l, name_pattern, attributes, out, [&](const Listing::Name& picked, struct stat& st) {
    const std::string host_path = join(host_dir, l.name(picked));
    // A link out of the drive is not there.
    if (confine != nullptr && may_be_link(picked.type) && !confine->holds(host_path)) return false;
    return ::stat(host_path.c_str(), &st) == 0;
  });
  return true;
}

}  // namespace detail

// At the end `out` keeps its old contents and further calls go on returning false.
bool Search::next(FindEntry& out) {
  if (position_ >= entries_.size()) return false;
  out = entries_[position_++];
  return true;
}

}  // namespace vlm::dos
