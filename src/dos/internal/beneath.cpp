#include "dos/internal/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace vlm::dos::detail {

namespace {

// How many links one open follows at most, as the kernel does.
constexpr int link_limit = 40;

// The kernel gives up a lookup beneath a directory with EAGAIN when a rename
// or mount anywhere on the system happened during it, and asks to be asked
// again; a few more tries, so that a busy host is no missing file.
constexpr int interrupted_tries = 8;

long call_openat2(int at, const char* path, int flags, std::uint64_t resolve) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.resolve = resolve;
  long fd = -1;
  for (int tries = 0; tries < interrupted_tries; ++tries) {
    fd = ::syscall(SYS_openat2, at, path, &how, sizeof how);
    if (fd >= 0 || (errno != EAGAIN && errno != EINTR)) break;
  }
  return fd;
}

// Whether openat2 is missing, or refused by a filter the program runs under.
bool refused(int err) { return err == ENOSYS || err == EPERM; }

BeneathMode probe() {
  if (std::getenv("VELMORA_TEST_WALK_BENEATH") != nullptr) return BeneathMode::walk;
  const long fd = call_openat2(AT_FDCWD, "/", O_PATH | O_DIRECTORY, RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
  if (fd < 0 && refused(errno)) return BeneathMode::walk;
  if (fd >= 0) ::close(static_cast<int>(fd));
  return BeneathMode::kernel;
}

std::atomic<int> mode_known{-1};

// A refusal met later (a filter installed since) turns the walk on for good.
void fall_back() { mode_known.store(static_cast<int>(BeneathMode::walk)); }

// One name in a directory, no link followed: a link at the end is refused
// (or, with O_PATH, opened as the link itself).
int open_name(int dir, const std::string& name, int flags) {
  if (beneath_mode() == BeneathMode::kernel) {
    const long fd = call_openat2(dir, name.c_str(), flags | O_NOFOLLOW, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS);
    if (fd >= 0 || !refused(errno)) return static_cast<int>(fd);
    fall_back();
  }
  return ::openat(dir, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
}

// The target of the link `name` in `dir`; false when it is no link.
bool read_link(int dir, const std::string& name, std::string& out) {
  char buffer[4096];
  const ssize_t n = ::readlinkat(dir, name.c_str(), buffer, sizeof buffer);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer) return false;
  out.assign(buffer, static_cast<std::size_t>(n));
  return true;
}

// Pushes the components of `path` so that the first is taken next.
void push_reversed(std::vector<std::string>& pending, std::string_view path) {
  std::size_t end = path.size();
  while (end > 0) {
    const std::size_t slash = path.rfind('/', end - 1);
    const std::size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
    if (end > begin) pending.emplace_back(path.substr(begin, end - begin));
    if (slash == std::string_view::npos) break;
    end = slash;
  }
}

std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> out;
  push_reversed(out, path);
  return std::vector<std::string>(out.rbegin(), out.rend());
}

}  // namespace

BeneathMode beneath_mode() {
  int known = mode_known.load();
  if (known < 0) {
    known = static_cast<int>(probe());
    mode_known.store(known);
  }
  return static_cast<BeneathMode>(known);
}

void force_beneath_mode(BeneathMode mode) {
  mode_known.store(static_cast<int>(mode == BeneathMode::walk ? BeneathMode::walk : probe()));
}

void forget_beneath_mode() { mode_known.store(-1); }

DriveRoot::DriveRoot(const std::string& root)
    : fd_(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {
  if (fd_.get() < 0) return;
  // The real path of what was opened, not of whatever the name holds by now.
  char buffer[4096];
  const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
  const ssize_t n = ::readlink(self.c_str(), buffer, sizeof buffer);
  if (n > 0 && buffer[0] == '/' && static_cast<std::size_t>(n) < sizeof buffer) {
    real_.assign(buffer, static_cast<std::size_t>(n));
  } else {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(root.c_str(), nullptr), &std::free);
    if (real) real_ = real.get();
  }
  real_parts_ = components(real_);
}

int DriveRoot::open(int at, std::string_view at_rel, std::string_view rel, int flags) const {
  if (fd_.get() < 0) {
    errno = ENOENT;
    return -1;
  }
  if (beneath_mode() == BeneathMode::kernel) {
    const std::string path = rel.empty() ? std::string(".") : std::string(rel);
    const long fd = call_openat2(at, path.c_str(), flags, RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
    if (fd >= 0) return static_cast<int>(fd);
    const int err = errno;
    // Refused beneath: a link that may still lead inside, read by hand; so is
    // a ".." the kernel would not vouch for while renames kept coming.
    if (err != EXDEV && err != ELOOP && err != EAGAIN && !refused(err)) return -1;
    if (refused(err)) fall_back();
  }
  return walk(at, at_rel, rel, flags);
}

int DriveRoot::open_child_directory(int at, const std::string& name, int flags) const {
  if (fd_.get() < 0 || beneath_mode() != BeneathMode::kernel || name.empty() || name == "." || name == ".." ||
      name.find('/') != std::string::npos) {
    errno = ENOTSUP;
    return -1;
  }
  return static_cast<int>(call_openat2(at, name.c_str(), flags | O_DIRECTORY | O_NOFOLLOW,
                                       RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_SYMLINKS |
                                           RESOLVE_NO_XDEV));
}

int DriveRoot::walk(int at, std::string_view at_rel, std::string_view rel, int flags) const {
  std::vector<std::string> pending;
  push_reversed(pending, rel);
  // The directories entered below `base`, each opened from the one before.
  std::vector<HeldDescriptor> held;
  int base = at;
  bool base_is_root = at == fd_.get();
  int links = 0;
  auto here = [&] { return held.empty() ? base : held.back().get(); };
  auto from_root = [&] {
    held.clear();
    base = fd_.get();
    base_is_root = true;
  };
  constexpr int through = O_PATH | O_DIRECTORY;
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    if (name == ".") {
      if (pending.empty()) return open_name(here(), ".", flags);
      continue;
    }
    if (name == "..") {
      if (!held.empty()) {
        held.pop_back();
        continue;
      }
      if (!base_is_root) {
        // Above where the open started: from the root, to where that is.
        std::vector<std::string> position;
        if (!position_of(at, at_rel, position)) {
          errno = EXDEV;
          return -1;
        }
        pending.emplace_back("..");
        for (auto it = position.rbegin(); it != position.rend(); ++it) pending.push_back(*it);
        from_root();
        continue;
      }
      std::vector<std::string> abs = real_parts_;
      if (!abs.empty()) abs.pop_back();
      if (!back_into_root(abs, pending)) {
        errno = EXDEV;
        return -1;
      }
      from_root();
      continue;
    }
    const bool last = pending.empty();
    const int fd = open_name(here(), name, last ? flags : through);
    const int err = errno;
    if (fd >= 0) {
      struct stat st {};
      // O_PATH opens a link at the end as itself: that is followed too.
      const bool link_itself = last && (flags & O_PATH) != 0 && ::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode);
      if (!link_itself) {
        if (last) return fd;
        held.emplace_back(fd);
        continue;
      }
      ::close(fd);
    } else if (err != ELOOP && err != ENOTDIR) {
      errno = err;
      return -1;
    }
    std::string target;
    if (!read_link(here(), name, target)) {
      errno = err;
      return -1;
    }
    if (++links > link_limit) {
      errno = ELOOP;
      return -1;
    }
    if (target.empty()) {
      errno = ENOENT;
      return -1;
    }
    push_reversed(pending, target);
    if (target[0] == '/') {
      std::vector<std::string> abs;
      if (!back_into_root(abs, pending)) {
        errno = EXDEV;
        return -1;
      }
      from_root();
    }
  }
  return open_name(here(), ".", flags);
}

bool DriveRoot::back_into_root(std::vector<std::string>& abs, std::vector<std::string>& pending) const {
  if (real_.empty()) return false;
  for (;;) {
    if (abs == real_parts_) return true;
    if (pending.empty()) return false;
    std::string name = std::move(pending.back());
    pending.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      if (!abs.empty()) abs.pop_back();
      continue;
    }
    abs.push_back(std::move(name));
  }
}

bool DriveRoot::position_of(int fd, std::string_view named, std::vector<std::string>& out) const {
  char buffer[4096];
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(self.c_str(), buffer, sizeof buffer);
  if (n <= 0 || buffer[0] != '/' || static_cast<std::size_t>(n) >= sizeof buffer) {
    out = components(named);
    return true;
  }
  const std::vector<std::string> parts = components(std::string_view(buffer, static_cast<std::size_t>(n)));
  if (real_.empty() || parts.size() < real_parts_.size() ||
      !std::equal(real_parts_.begin(), real_parts_.end(), parts.begin())) {
    return false;
  }
  out.assign(parts.begin() + static_cast<std::ptrdiff_t>(real_parts_.size()), parts.end());
  return true;
}

}  // namespace vlm::dos::detail
