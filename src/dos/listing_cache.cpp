// The listing cache of host directories, and the one directory held open to
// look names up in.
#include "dos/listing_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "dos/host_names.h"
#include "dos/state.h"

namespace vlm::dos::detail {
namespace {

bool name_less(const Listing::Name& a, const Listing::Name& b) {
  if (a.folded != b.folded) return a.folded < b.folded;
  return a.name < b.name;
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

void HeldDescriptor::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Listing* ListingCache::find(const std::string& dir) {
  auto it = index.find(dir);
  if (it == index.end()) return nullptr;
  entries.splice(entries.begin(), entries, it->second);
  return &it->second->second;
}

void ListingCache::close_handle() {
  handle.reset();
  handle_dir.clear();
  handle_asked.clear();
}

void ListingCache::clear() {
  index.clear();
  entries.clear();
  close_handle();
}

const Listing& listing(const std::string& host_dir) {
  State& s = state();
  ListingCache& c = s.listings;
  if (Listing* l = c.find(host_dir)) return *l;
  ++c.reads;
  c.entries.emplace_front(host_dir, read_listing(host_dir));
  c.index[host_dir] = c.entries.begin();
  while (c.entries.size() > listing_capacity) {
    c.index.erase(c.entries.back().first);
    c.entries.pop_back();
    ++s.generation;
  }
  return c.entries.front().second;
}

void note_created(const std::string& host_path) {
  State& s = state();
  HostSplit h = split_last(host_path);
  if (Listing* l = s.listings.find(h.parent); l != nullptr && l->readable) {
    l->insert(h.name);
    ++s.generation;
  }
}

void note_removed(const std::string& host_path) {
  State& s = state();
  HostSplit h = split_last(host_path);
  if (Listing* l = s.listings.find(h.parent)) {
    l->erase(h.name);
    ++s.generation;
  }
}

int directory_handle(const std::string& host_dir) {
  ListingCache& c = state().listings;
  if (c.handle.get() >= 0 && c.handle_dir == host_dir) return c.handle.get();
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
  c.handle = HeldDescriptor(fd);
  c.handle_dir = host_dir;
  return fd;
}

void note_renamed(const std::string& from_host, const std::string& to_host) {
  State& s = state();
  // The held directory may be the one renamed, or lie under it.
  s.listings.close_handle();
  ++s.generation;
  note_removed(from_host);
  note_created(to_host);
  // A renamed directory takes its listing and everything below it along, and
  // may have replaced an empty directory: drop the listings under both paths.
  ListingCache& c = s.listings;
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

}  // namespace vlm::dos::detail
