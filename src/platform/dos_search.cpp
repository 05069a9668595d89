// Directory search as DOS returns it: "." and "..", then the valid 8.3 names
// upper-cased, each once, in byte order.
#include <sys/stat.h>

#include "platform/dos_files.h"
#include "platform/dos_internal.h"
#include "platform/dos_names.h"

namespace vlm::dos {

namespace {

bool allowed_char(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  if (c >= 128) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool device_name(std::string_view base) {
  static constexpr std::string_view devices[] = {"CON",  "AUX",  "PRN",  "NUL",  "COM1", "COM2",
                                                 "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
  for (std::string_view d : devices) {
    if (base == d) return true;
  }
  return false;
}

}  // namespace

// The split is at the first dot, so a second dot lands in the extension and is refused by
// allowed_char: "A.B.C" gives "A" and "B.C". A trailing dot is refused too, as its extension is
// empty. Lower-case letters fail, so callers must pass a folded name.
bool valid_dos_name(std::string_view name) {
  std::size_t point = name.find('.');
  std::string_view base = name.substr(0, point);
  std::string_view ext = point == std::string_view::npos ? std::string_view() : name.substr(point + 1);
  if (base.empty() || base.size() > 8) return false;
  if (point != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
  for (char c : base) {
    if (!allowed_char(static_cast<unsigned char>(c))) return false;
  }
  for (char c : ext) {
    if (!allowed_char(static_cast<unsigned char>(c))) return false;
  }
  // Only the part before the dot is compared, so "CON.TXT" is refused just as "CON" is.
  return !device_name(base);
}

FcbName fcb_form(std::string_view s) {
  FcbName out;
  out.fill(' ');
  // Taken before the split, which would treat the dots as separators and turn "." into eleven
  // blanks.
  if (s == "." || s == "..") {
    for (std::size_t i = 0; i < s.size(); ++i) out[i] = '.';
    return out;
  }
  std::size_t point = s.find('.');
  auto fill = [&out](std::string_view part, std::size_t from, std::size_t width) {
    for (std::size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        // The star uses up the rest of its field, so whatever follows it in the same part is
        // ignored: "A*B" means "A*".
        for (std::size_t j = i; j < width; ++j) out[from + j] = '?';
        return;
      }
      char c = part[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      out[from + i] = c;
    }
  };
  fill(s.substr(0, point), 0, 8);
  if (point != std::string_view::npos) fill(s.substr(point + 1), 8, 3);
  return out;
}

bool pattern_matches(std::string_view pattern, std::string_view name) {
  FcbName p = fcb_form(pattern);
  FcbName n = fcb_form(name);
  for (std::size_t i = 0; i < p.size(); ++i) {
    // A '?' also accepts a padding blank, so "A?" matches "A" as well as "AB".
    if (p[i] != '?' && p[i] != n[i]) return false;
  }
  return true;
}

bool Search::first(std::string_view pattern, std::uint8_t attributes, FindEntry& out) {
  // Emptied before any early return, so next() after a failed first() finds nothing left over from
  // an earlier search.
  entries_.clear();
  position_ = 0;
  if (pattern.find('\0') != std::string_view::npos) return false;

  std::size_t last_sep = pattern.find_last_of("\\/");
  std::string_view dir_part;
  std::string_view name_pattern;
  if (last_sep != std::string_view::npos) {
    // The separator stays with the directory, so "\*.*" still has "\" to resolve instead of an
    // empty part that would mean home().
    dir_part = pattern.substr(0, last_sep + 1);
    name_pattern = pattern.substr(last_sep + 1);
  } else if (pattern.size() >= 2 && pattern[1] == ':') {
    dir_part = pattern.substr(0, 2);
    name_pattern = pattern.substr(2);
  } else {
    name_pattern = pattern;
  }
  if (name_pattern.empty()) return false;

  std::optional<std::string> host = dir_part.empty() ? std::optional<std::string>(home()) : resolve(dir_part);
  if (!host) {
    detail::fail_with_code(-1);
    return false;
  }
  // This reference lasts only until the next call into the listing cache; the loop below must not
  // make one.
  const detail::Listing& l = detail::listing(*host);
  if (!l.readable) {
    detail::fail_with_errno(l.error);
    return false;
  }

  const bool want_dirs = (attributes & attr_directory) != 0;
  const bool want_hidden = (attributes & attr_hidden) != 0;
  if (want_dirs) {
    for (std::string_view dots : {".", ".."}) {
      if (pattern_matches(name_pattern, dots)) entries_.push_back({std::string(dots), attr_directory, 0});
    }
  }

  // Names differing only in case sit together in the listing: each is shown
  // once, standing for the host name a path would resolve to.
  for (std::size_t i = 0; i < l.names.size();) {
    const std::string& upper = l.names[i].folded;
    std::size_t pick = i;
    std::size_t j = i;
    for (; j < l.names.size() && l.names[j].folded == upper; ++j) {
      // The all-upper-case spelling wins, otherwise the first of the group: "README" is picked
      // over "Readme", while "Readme" and "readme" give "Readme".
      if (l.names[j].name == upper) pick = j;
    }
    const std::string& host_name = l.names[pick].name;
    // Moves past the whole group before the checks below, since their continue would otherwise
    // repeat the same group forever.
    i = j;
    const bool hidden = upper[0] == '.';
    // The leading dot is left out for the 8.3 check and the match but kept in the returned name:
    // ".profile" is tested as "PROFILE" and returned as ".PROFILE".
    std::string_view dos_name = hidden ? std::string_view(upper).substr(1) : std::string_view(upper);
    if (hidden && !want_hidden) continue;
    if (!valid_dos_name(dos_name) || !pattern_matches(name_pattern, dos_name)) continue;
    struct stat st {};
    // stat follows links, so a link is described by its target; a dangling link or a file gone
    // since the listing was read is skipped.
    if (::stat(detail::join(*host, host_name).c_str(), &st) != 0) continue;
    const bool dir = S_ISDIR(st.st_mode);
    if (dir && !want_dirs) continue;
    std::uint8_t attrs = dir ? attr_directory : 0;
    if (hidden) attrs |= attr_hidden;
    // Read-only means no write bit for anyone: mode 0444 gets the attribute, 0644 does not.
    if ((st.st_mode & 0222) == 0) attrs |= attr_read_only;
    entries_.push_back({upper, attrs, dir ? 0 : static_cast<std::int64_t>(st.st_size),
                        static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
  }
  return next(out);
}

bool Search::next(FindEntry& out) {
  if (position_ >= entries_.size()) return false;
  out = entries_[position_++];
  return true;
}

}  // namespace vlm::dos
