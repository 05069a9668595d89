// DOS paths on the host: a drive letter through its drive, other paths from
// the root, HOME or the home directory, each component matched
// case-insensitively against cached listings, with ".." confined.
#include "dos/paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "dos/internal/confinement.h"
#include "dos/internal/drive_table.h"
#include "dos/internal/host_files.h"
#include "dos/internal/host_names.h"
#include "dos/internal/listing_cache.h"
#include "dos/internal/state.h"

namespace vlm::dos {

using namespace detail;

void set_home(const std::string& host_dir) {
  std::string h = host_dir.empty() ? std::string(".") : host_dir;
  if (h.size() > 1 && h.back() == '/') h.pop_back();
  state().home = h;
  drop_listing_cache();
}

const std::string& home() { return state().home; }

void drop_listing_cache() {
  State& s = state();
  s.listings.clear();
  drop_drive_table();
  ++s.generation;
}

bool on_table_drive(std::string_view dos_path) {
  return names_drive(dos_path) && find_drive(dos_path[0]) != nullptr;
}

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_link(const std::string& host_path) {
  struct stat st {};
  return ::lstat(host_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Where a walk over the components of a DOS path has got to: the host path so
// far, and whether its components are still matched against listings.
struct Walked {
  std::string host;
  bool matching = true;
  // A component on the way may be a link (or could not be told from one).
  bool through_link = false;
  // How much of `host` leads to the first component no listing held: made
  // since the listing was read, it may be a link nobody checked.
  std::size_t unlisted = std::string::npos;
};

// Whether the first component no listing held is a link.
bool unlisted_link(const std::string& host, std::size_t unlisted) {
  return unlisted != std::string::npos && is_link(host.substr(0, unlisted));
}

// One more component, matched in the listing of the host path so far.
void step(Walked& w, std::string_view part) {
  const Listing::Name* found = nullptr;
  const Listing* in = nullptr;
  if (w.matching) {
    const Listing& l = listing(w.host);
    if (l.readable) {
      found = l.match(part);
      in = &l;
      // Nothing of that name: it cannot have children to match either.
      if (found == nullptr) w.matching = false;
    } else if (l.error == ENOENT || l.error == ENOTDIR) {
      w.matching = false;
    } else {
      w.through_link = true;  // a folder that cannot be listed may hold one
    }
  }
  if (found != nullptr && may_be_link(found->type)) w.through_link = true;
  const bool first_unlisted = in != nullptr && found == nullptr;
  w.host = found != nullptr ? join(w.host, in->name(*found)) : join(w.host, part);
  if (first_unlisted) w.unlisted = w.host.size();
}

// The components of `rest` walked from `base`.
void walk(std::string_view base, bool may_climb, std::string_view rest, Walked& out) {
  std::vector<std::string_view> parts;
  std::size_t climbs = 0;
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    std::string_view part = rest.substr(0, end);
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      } else if (may_climb) {
        ++climbs;
      }
      continue;
    }
    parts.push_back(part);
  }

  out.host.assign(base);
  out.matching = true;
  out.unlisted = std::string::npos;
  for (std::size_t i = 0; i < climbs; ++i) out.host = join(out.host, "..");
  for (std::string_view part : parts) step(out, part);
}

}  // namespace

namespace detail {

bool resolve_within(std::string_view base, bool may_climb, bool remember, std::string_view rest,
                    HostSplit& out, const Confinement* confine) {
  // The memo holds for a last component that is a plain name after a
  // directory part.
  const std::size_t sep = rest.find_last_of("\\/");
  if (remember && sep != std::string_view::npos) {
    const std::string_view prefix = rest.substr(0, sep + 1);
    const std::string_view last = rest.substr(sep + 1);
    if (!last.empty() && last != "." && last != "..") {
      State& s = state();
      DirectoryMemo& m = s.memo;
      const bool confined = confine != nullptr;
      if (!m.found || m.generation != s.generation || m.may_climb != may_climb || m.prefix != prefix ||
          m.base != base || m.confined != confined) {
        m.found = false;  // stays unusable should the walk fail half-way
        Walked w{std::move(m.host), true, false};
        walk(base, may_climb, prefix, w);
        m.outside = confined && w.through_link && !confine->holds(w.host);
        m.confined = confined;
        m.host = std::move(w.host);
        m.matching = w.matching;
        m.unlisted = w.unlisted;
        m.names = m.matching ? &listing(m.host) : nullptr;
        m.base.assign(base);
        m.may_climb = may_climb;
        m.prefix.assign(prefix);
        m.found = true;
        // Taken last: listings read on the way may have pushed others out.
        m.generation = s.generation;
      }
      if (m.outside) return false;
      if (confined && unlisted_link(m.host, m.unlisted) && !confine->holds(m.host)) return false;
      out.parent.assign(m.host);
      const Listing::Name* found = m.names != nullptr && m.names->readable ? m.names->match(last) : nullptr;
      out.name.assign(found != nullptr ? m.names->name(*found) : last);
      // A name the listing does not hold (one made since, or any name of a
      // directory that cannot be listed) may be a link nobody checked.
      if (confined && (found != nullptr ? may_be_link(found->type) : is_link(whole(out))) &&
          !confine->holds(whole(out))) {
        return false;
      }
      return true;
    }
  }

  Walked w;
  walk(base, may_climb, rest, w);
  if (confine != nullptr && (w.through_link || unlisted_link(w.host, w.unlisted)) && !confine->holds(w.host)) {
    return false;
  }
  out.parent = std::move(w.host);
  out.name.clear();
  return true;
}

bool resolve_split(std::string_view dos_path, HostSplit& out) {
  // A NUL would cut the host path short and name some other file.
  if (dos_path.empty() || dos_path.find('\0') != std::string_view::npos) return false;
  if (names_drive(dos_path)) {
    Drive* drive = find_drive(dos_path[0]);
    return drive != nullptr && drive->host_location(dos_path.substr(2), out);
  }
  if (is_separator(dos_path[0])) return resolve_within("/", false, true, dos_path.substr(1), out);
  if (dos_path[0] == '~' && (dos_path.size() == 1 || is_separator(dos_path[1]))) {
    // HOME may change at any time, so "~" paths are walked afresh.
    const char* user_home = std::getenv("HOME");
    if (user_home == nullptr || *user_home == '\0') return false;
    return resolve_within(user_home, true, false, dos_path.substr(1), out);
  }
  // A name starting with "~" is not remembered either, as "~" paths are not.
  return resolve_within(state().home, true, dos_path[0] != '~', dos_path, out);
}

}  // namespace detail

std::optional<std::string> resolve(std::string_view dos_path) {
  HostSplit h;
  if (!resolve_split(dos_path, h)) return std::nullopt;
  if (h.name.empty()) return std::move(h.parent);
  return join(h.parent, h.name);
}

}  // namespace vlm::dos
