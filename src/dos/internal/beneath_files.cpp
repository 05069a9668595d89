#include "dos/internal/beneath_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "dos/internal/directory_reader.h"
#include "dos/internal/failure.h"
#include "dos/internal/host_files.h"
#include "dos/internal/host_names.h"
#include "dos/internal/listing_cache.h"
#include "dos/internal/listing_search.h"
#include "dos/names.h"

namespace vlm::dos::detail {

namespace {

// What `name` below `at` is, its links followed beneath the root.
bool stat_beneath(const DriveRoot& root, int at, std::string_view at_rel, std::string_view name,
                  struct stat& st) {
  const HeldDescriptor fd(root.open(at, at_rel, name, O_PATH));
  return fd.get() >= 0 && ::fstat(fd.get(), &st) == 0;
}

// `st` is filled by the stat that succeeds before it is read.
std::optional<std::int64_t> length_of(const DriveRoot& root, int at, std::string_view at_rel, const char* name,
                                      bool plain) {
  struct stat st;
  // A plain name that is no link needs one stat; a link, or a path, is
  // followed beneath the root.
  if (plain && ::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    fail_with_errno(errno);
    return std::nullopt;
  }
  if ((!plain || S_ISLNK(st.st_mode)) && !stat_beneath(root, at, at_rel, name, st)) {
    fail_with_errno(errno);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    fail_with_code(-1);
    return std::nullopt;
  }
  // Bits that refuse may still be overruled by an access list or a
  // capability; the kernel decides those few cases, by an open.
  if (!mode_allows_read(st)) {
    const HeldDescriptor fd(root.open(at, at_rel, name, O_RDONLY | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
      fail_with_errno(errno);
      return std::nullopt;
    }
  }
  return static_cast<std::int64_t>(st.st_size);
}

}  // namespace

std::optional<std::int64_t> length_beneath(const DriveRoot& root, int at, std::string_view at_rel,
                                           const std::string& name) {
  return length_of(root, at, at_rel, name.c_str(), name.find('/') == std::string::npos);
}

std::optional<std::int64_t> plain_length_beneath(const DriveRoot& root, int at, std::string_view at_rel,
                                                 const char* name) {
  return length_of(root, at, at_rel, name, true);
}

File read_beneath(const DriveRoot& root, int at, std::string_view at_rel, const std::string& name,
                  std::uint8_t listed, std::string host_path) {
  // What is known not to be a regular file is never opened, not even
  // briefly (a FIFO or device could be changed by it); what the listing
  // could not tell is looked at first.
  if (listed != DT_REG && listed != DT_UNKNOWN && listed != DT_LNK) {
    fail_with_code(-1);
    return File();
  }
  if (listed != DT_REG) {
    struct stat st {};
    if (!stat_beneath(root, at, at_rel, name, st)) {
      fail_with_errno(errno);
      return File();
    }
    if (!S_ISREG(st.st_mode)) {
      fail_with_code(-1);
      return File();
    }
  }
  // Without blocking, in case something else took the name meanwhile; a
  // regular file reads the same either way.
  const int fd = root.open(at, at_rel, name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    fail_with_errno(errno);
    return File();
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = S_ISREG(st.st_mode) ? errno : 0;
    ::close(fd);
    fail_with_errno(err);
    return File();
  }
  // A length of 0 may be a file of the kernel's that tells none (procfs):
  // only a length it gives is trusted to mark the end.
  return adopt_read_descriptor(fd, std::move(host_path), st.st_size > 0 ? static_cast<std::int64_t>(st.st_size) : -1);
}

int directory_beneath(const DriveRoot& root, int at, std::string_view at_rel, std::string_view name,
                      int& list_error) {
  list_error = 0;
  const int fd = root.open(at, at_rel, name, O_RDONLY | O_DIRECTORY);
  if (fd >= 0 || errno != EACCES) return fd;
  list_error = EACCES;
  return root.open(at, at_rel, name, O_PATH | O_DIRECTORY);
}

bool list_beneath(const DriveRoot& root, std::string_view rel, std::string_view name_pattern,
                  std::uint8_t attributes, std::vector<FindEntry>& out) {
  int list_error = 0;
  const HeldDescriptor dir(directory_beneath(root, root.fd(), "", rel, list_error));
  if (dir.get() < 0 || list_error != 0) {
    fail_with_errno(dir.get() < 0 ? errno : list_error);
    return false;
  }
  Listing l;
  DirectoryReader reader(dir.get());
  std::string_view name;
  std::uint8_t type = DT_UNKNOWN;
  while (reader.next(name, type)) {
    if (name != "." && name != ".." && name.size() <= 0xFFFF) l.add(name, type);
  }
  if (reader.error() != 0) {
    fail_with_errno(reader.error());
    return false;
  }
  l.sort();

  std::string host;
  search_listing(l, name_pattern, attributes, out, [&](const Listing::Name& picked, struct stat& st) {
    host.assign(l.name(picked));
    // A link is looked at where it leads beneath the root: one out of the
    // drive, or dangling, is not there.
    if (::fstatat(dir.get(), host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return !S_ISLNK(st.st_mode) || stat_beneath(root, dir.get(), rel, host, st);
  });
  return true;
}

std::optional<DirIdentity> identity_beneath(const DriveRoot& root, std::string_view rel) {
  const HeldDescriptor fd(root.open(root.fd(), "", rel, O_PATH | O_DIRECTORY));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return std::nullopt;
  return host_id_of(st);
}

}  // namespace vlm::dos::detail
