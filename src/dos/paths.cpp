// DOS paths on the host: the drive table, case-insensitive matching of each
// component against cached directory listings, and confinement of "..".
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <unordered_map>
#include <utility>

#include "dos/paths.h"

#include "dos/drive_table.h"
#include "dos/host_names.h"
#include "dos/listing_cache.h"

namespace vlm::dos {
namespace detail {

std::string fold(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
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
  return {host_path.substr(0, slash == 0 ? 1 : slash), host_path.substr(slash + 1)};
}

namespace {

bool name_less(const Listing::Name& a, const Listing::Name& b) {
  if (a.folded != b.folded) return a.folded < b.folded;
  return a.name < b.name;
}

}  // namespace

const std::string* Listing::match(std::string_view component) const {
  std::string key = fold(component);
  auto it = std::lower_bound(names.begin(), names.end(), key,
                             [](const Name& n, const std::string& k) { return n.folded < k; });
  const std::string* first = nullptr;
  for (; it != names.end() && it->folded == key; ++it) {
    if (it->name == component) return &it->name;
    if (first == nullptr) first = &it->name;
  }
  return first;
}

void Listing::insert(const std::string& name) {
  Name n{fold(name), name};
  auto it = std::lower_bound(names.begin(), names.end(), n, name_less);
  if (it != names.end() && it->name == name) return;
  names.insert(it, std::move(n));
}

void Listing::erase(const std::string& name) {
  Name n{fold(name), name};
  auto it = std::lower_bound(names.begin(), names.end(), n, name_less);
  if (it != names.end() && it->name == name) names.erase(it);
}

namespace {

// Most recently used first; the map finds an entry of the list by its path.
struct ListingCache {
  std::list<std::pair<std::string, Listing>> entries;
  std::unordered_map<std::string, std::list<std::pair<std::string, Listing>>::iterator> index;
  std::size_t reads = 0;
  // The directory handle: its host path and descriptor (-1 when none is
  // open), and the directory asked for last.
  std::string handle_dir;
  int handle = -1;
  std::string handle_asked;

  ListingCache() = default;
  ListingCache(const ListingCache&) = delete;
  ListingCache& operator=(const ListingCache&) = delete;
  ~ListingCache() { close_handle(); }

  Listing* find(const std::string& dir) {
    auto it = index.find(dir);
    if (it == index.end()) return nullptr;
    entries.splice(entries.begin(), entries, it->second);
    return &it->second->second;
  }

  // Also lets go of the directory, so that nothing keeps the disc busy
  // while the program waits.
  void close_handle() {
    if (handle >= 0) ::close(handle);
    handle = -1;
    handle_dir.clear();
    handle_asked.clear();
  }

  void clear() {
    index.clear();
    entries.clear();
    close_handle();
  }
};

ListingCache& cache() {
  static ListingCache c;
  return c;
}

// Bumped whenever a cached listing or drive entry changes or goes, so that a
// path resolved earlier is known to resolve the same way still.
std::uint64_t& generation() {
  static std::uint64_t g = 0;
  return g;
}

Listing read_listing(const std::string& dir) {
  Listing l;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    l.error = errno;
    return l;
  }
  l.readable = true;
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string_view name(e->d_name);
    if (name != "." && name != "..") l.names.push_back({fold(name), std::string(name)});
    errno = 0;
  }
  if (errno != 0) {
    // A listing cut short by a read error counts as unreadable.
    l.readable = false;
    l.error = errno;
    l.names.clear();
  }
  ::closedir(d);
  std::sort(l.names.begin(), l.names.end(), name_less);
  return l;
}

}  // namespace

const Listing& listing(const std::string& host_dir) {
  ListingCache& c = cache();
  if (Listing* l = c.find(host_dir)) return *l;
  ++c.reads;
  c.entries.emplace_front(host_dir, read_listing(host_dir));
  c.index[host_dir] = c.entries.begin();
  while (c.entries.size() > listing_capacity) {
    c.index.erase(c.entries.back().first);
    c.entries.pop_back();
    ++generation();
  }
  return c.entries.front().second;
}

void note_created(const std::string& host_path) {
  HostSplit h = split_last(host_path);
  if (Listing* l = cache().find(h.parent); l != nullptr && l->readable) {
    l->insert(h.name);
    ++generation();
  }
}

void note_removed(const std::string& host_path) {
  HostSplit h = split_last(host_path);
  if (Listing* l = cache().find(h.parent)) {
    l->erase(h.name);
    ++generation();
  }
}

int directory_handle(const std::string& host_dir) {
  ListingCache& c = cache();
  if (c.handle >= 0 && c.handle_dir == host_dir) return c.handle;
  // A directory asked for once only (a scan testing one file per directory)
  // is not worth opening: the handle is taken when it is asked for again.
  if (c.handle_asked != host_dir) {
    c.handle_asked = host_dir;
    return -1;
  }
  c.close_handle();
#ifdef O_PATH
  constexpr int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
  constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
  const int fd = ::open(host_dir.c_str(), flags);
  if (fd < 0) return -1;
  c.handle = fd;
  c.handle_dir = host_dir;
  return fd;
}

void note_renamed(const std::string& from_host, const std::string& to_host) {
  // The held directory may be the one renamed, or lie under it.
  cache().close_handle();
  ++generation();
  note_removed(from_host);
  note_created(to_host);
  // A renamed directory takes its listing and everything below it along, and
  // may have replaced an empty directory: drop the listings under both paths.
  ListingCache& c = cache();
  auto under = [](const std::string& dir, const std::string& top) {
    return dir == top || (dir.size() > top.size() && dir.compare(0, top.size(), top) == 0 && dir[top.size()] == '/');
  };
  for (auto it = c.entries.begin(); it != c.entries.end();) {
    if (under(it->first, from_host) || under(it->first, to_host)) {
      c.index.erase(it->first);
      it = c.entries.erase(it);
    } else {
      ++it;
    }
  }
}

std::size_t listings_read() { return cache().reads; }
std::size_t listings_cached() { return cache().entries.size(); }

// ---- drive table

namespace {

struct DriveSlot {
  bool looked_up = false;
  std::optional<Drive> drive;
};

std::array<DriveSlot, 26>& drive_table() {
  static std::array<DriveSlot, 26> t;
  return t;
}

std::string& home_dir() {
  static std::string h = ".";
  return h;
}

}  // namespace

std::array<std::string, 4> drive_entry_names(char letter) {
  const std::string upper = fold(std::string_view(&letter, 1));
  const std::string lower(1, static_cast<char>(upper[0] | 0x20));
  return {upper, lower, upper + ":", lower + ":"};
}

std::optional<Drive> find_drive(char letter) {
  char upper = fold(std::string_view(&letter, 1))[0];
  if (upper < 'A' || upper > 'Z') return std::nullopt;
  DriveSlot& slot = drive_table()[static_cast<std::size_t>(upper - 'A')];
  if (slot.looked_up) return slot.drive;
  slot.looked_up = true;
  std::string table = join(home_dir(), "drives");
  for (const std::string& entry : drive_entry_names(upper)) {
    std::string path = join(table, entry);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      slot.drive = Drive{DriveKind::directory, path};
      break;
    }
    if (S_ISREG(st.st_mode)) {
      slot.drive = Drive{DriveKind::image, path};
      break;
    }
  }
  return slot.drive;
}

void drop_drive_table() {
  for (DriveSlot& s : drive_table()) s = DriveSlot{};
  ++generation();
}

}  // namespace detail

using namespace detail;

void set_home(const std::string& host_dir) {
  std::string h = host_dir.empty() ? std::string(".") : host_dir;
  if (h.size() > 1 && h.back() == '/') h.pop_back();
  home_dir() = h;
  drop_listing_cache();
}

const std::string& home() { return home_dir(); }

void drop_listing_cache() {
  cache().clear();
  drop_drive_table();
  ++generation();
}

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Where a walk over the components of a DOS path has got to: the host path so
// far, and whether its components are still matched against listings.
struct Walked {
  std::string host;
  bool matching = true;
};

// One more component, matched in the listing of the host path so far.
void step(Walked& w, std::string_view part) {
  const std::string* found = nullptr;
  if (w.matching) {
    const Listing& l = listing(w.host);
    if (l.readable) {
      found = l.match(part);
      // Nothing of that name: it cannot have children to match either.
      if (found == nullptr) w.matching = false;
    } else if (l.error == ENOENT || l.error == ENOTDIR) {
      w.matching = false;
    }
  }
  w.host = found != nullptr ? join(w.host, *found) : join(w.host, part);
}

// The whole of resolve() for a path known to be non-empty and free of NULs.
bool walk(std::string_view dos_path, Walked& out) {
  std::string base;
  std::string_view rest;
  bool may_climb = false;  // whether ".." may leave the base (host paths relative to a directory)
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    std::optional<Drive> drive = find_drive(dos_path[0]);
    if (!drive || drive->kind != DriveKind::directory) return false;
    base = drive->host_path;
    rest = dos_path.substr(2);
  } else if (is_separator(dos_path[0])) {
    base = "/";
    rest = dos_path.substr(1);
  } else if (dos_path[0] == '~' && (dos_path.size() == 1 || is_separator(dos_path[1]))) {
    const char* user_home = std::getenv("HOME");
    if (user_home == nullptr || *user_home == '\0') return false;
    base = user_home;
    rest = dos_path.substr(1);
    may_climb = true;
  } else {
    base = home_dir();
    rest = dos_path;
    may_climb = true;
  }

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

  out.host = std::move(base);
  out.matching = true;
  for (std::size_t i = 0; i < climbs; ++i) out.host = join(out.host, "..");
  for (std::string_view part : parts) step(out, part);
  return true;
}

// The directory part of the path resolved last. The files of one directory
// are resolved one after the other, so its walk is done once for all of them.
struct DirectoryMemo {
  std::uint64_t generation = 0;
  // The DOS path up to and including its last separator; empty until the
  // first walk, and never empty after one.
  std::string prefix;
  bool found = false;
  Walked walked;
  // The listing of walked.host while names are still matched; it stays put
  // for as long as the generation does.
  const Listing* names = nullptr;
};

DirectoryMemo& directory_memo() {
  static DirectoryMemo m;
  return m;
}

}  // namespace

namespace detail {

bool resolve_split(std::string_view dos_path, HostSplit& out) {
  // A NUL would cut the host path short and name some other file.
  if (dos_path.empty() || dos_path.find('\0') != std::string_view::npos) return false;

  // The memo holds for a last component that is a plain name, after a
  // directory part that keeps the path's own first two characters (which
  // decide between a drive, the root, HOME and the home directory). HOME may
  // change at any time, so "~" paths are walked afresh.
  const std::size_t sep = dos_path.find_last_of("\\/");
  if (sep != std::string_view::npos && sep >= 1 && dos_path[0] != '~') {
    const std::string_view prefix = dos_path.substr(0, sep + 1);
    const std::string_view last = dos_path.substr(sep + 1);
    if (!last.empty() && last != "." && last != "..") {
      DirectoryMemo& m = directory_memo();
      if (m.generation != generation() || m.prefix != prefix) {
        m.prefix.clear();  // stays unusable should the walk fail half-way
        m.found = walk(prefix, m.walked);
        m.names = m.found && m.walked.matching ? &listing(m.walked.host) : nullptr;
        m.prefix.assign(prefix);
        // Taken last: listings read on the way may have pushed others out.
        m.generation = generation();
      }
      if (!m.found) return false;
      out.parent.assign(m.walked.host);
      const std::string* found =
          m.names != nullptr && m.names->readable ? m.names->match(last) : nullptr;
      out.name.assign(found != nullptr ? std::string_view(*found) : last);
      return true;
    }
  }

  Walked w;
  if (!walk(dos_path, w)) return false;
  out.parent = std::move(w.host);
  out.name.clear();
  return true;
}

}  // namespace detail

std::optional<std::string> resolve(std::string_view dos_path) {
  HostSplit h;
  if (!resolve_split(dos_path, h)) return std::nullopt;
  if (h.name.empty()) return std::move(h.parent);
  return join(h.parent, h.name);
}

}  // namespace vlm::dos
