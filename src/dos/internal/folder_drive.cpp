// A host folder as a drive: its paths are matched component by component
// against the listing cache, its files are host files, and a directory held
// open is a descriptor that names are looked up and opened relative to.
// Links are followed only while they stay inside the folder.
#include "dos/internal/folder_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "dos/internal/confinement.h"
#include "dos/internal/directory_node.h"
#include "dos/internal/failure.h"
#include "dos/internal/host_files.h"
#include "dos/internal/host_names.h"
#include "dos/internal/listing_cache.h"
#include "dos/internal/name_index.h"

namespace vlm::dos::detail {
namespace {

// Opens a directory for reading its names; one that refuses that is still
// opened to reach what lies in it, as a path through it would.
// With `not_a_link`, what was listed as no link is not followed should it
// have become one since (it was not checked against the drive's root).
int open_directory_fd(int at, const char* path, int& list_error, bool not_a_link = false) {
  list_error = 0;
  const int nofollow = not_a_link ? O_NOFOLLOW : 0;
  const int fd = ::openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | nofollow);
  if (fd >= 0 || errno != EACCES) return fd;
  list_error = EACCES;
#ifdef O_PATH
  return ::openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC | nofollow);
#else
  return -1;
#endif
}

// Entries of a walk listing that were links, checked inside the drive.
constexpr std::uint8_t checked_link = 1;

// What the directories held open on one drive share: the confinement, and
// a way to tell that the drive is still there. A held directory outlives a
// rename of the drive entry or a lazy unmount, which a walk by paths would
// notice at its next directory; a walk by handles asks for the root under
// its entry name before it enters a directory.
struct HeldDrive {
  explicit HeldDrive(const std::string& root) : confine(root) {
    std::string named = root;
    while (named.size() > 1 && named.back() == '/') named.pop_back();
    HostSplit where = split_last(named);
    if (where.name.empty()) where = HostSplit{named, "."};
    entry = where.name;
#ifdef O_PATH
    parent = HeldDescriptor(::open(where.parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
#else
    parent = HeldDescriptor(::open(where.parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
#endif
    struct stat st {};
    if (parent.get() >= 0 && ::fstatat(parent.get(), entry.c_str(), &st, 0) == 0) {
      root_id = DirIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    }
  }
  bool present() const {
    struct stat st {};
    return parent.get() >= 0 && ::fstatat(parent.get(), entry.c_str(), &st, 0) == 0 &&
           DirIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)} == root_id;
  }

  Confinement confine;
  HeldDescriptor parent;
  std::string entry;
  DirIdentity root_id;
};

class FolderNode final : public DirectoryNode {
 public:
  FolderNode(HeldDescriptor fd, int list_error, std::string host, std::shared_ptr<const HeldDrive> drive)
      : fd_(std::move(fd)),
        list_error_(list_error),
        host_(std::move(host)),
        drive_(std::move(drive)),
        confine_(&drive_->confine) {
    // A readable directory is read through a stream that owns its descriptor.
    if (list_error_ == 0) {
      if (DIR* d = ::fdopendir(fd_.get())) {
        stream_ = d;
        fd_.release();
      } else {
        list_error_ = errno;
      }
    }
  }
  ~FolderNode() override {
    if (stream_ != nullptr) ::closedir(stream_);
  }

  bool list_for_walk(WalkListing& out, std::string_view also_find) override {
    noted_ = Noted{};
    if (list_error_ != 0) {
      fail_with_errno(list_error_);
      return false;
    }
    DIR* d = stream_;
    ::rewinddir(d);
    // Only names the search could return are kept: without extension, 8.3.
    // They go straight into the listing, with readdir's type beside them.
    const std::size_t first = out.entries.size();
    std::string dos_name;
    Noted noted;
    noted.asked.assign(also_find);
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
      if (walk_name(e->d_name, dos_name)) {
        out.entries.push_back({dos_name, false, e->d_type, e->d_name});
      } else if (out.want_unopenable && unopenable_name(e->d_name) && is_directory(e->d_name, e->d_type)) {
        out.unopenable.emplace_back(e->d_name);
      }
      // The exact name wins, else the first in byte order, as a path finds it.
      const std::string_view name(e->d_name);
      if (!also_find.empty() && compare_folded(name, also_find) == 0 && noted.host != also_find &&
          (!noted.found || name == also_find || name < noted.host)) {
        noted.found = true;
        noted.host.assign(name);
        noted.type = e->d_type;
      }
      errno = 0;
    }
    const int err = errno;
    if (err != 0) {
      fail_with_errno(err);
      return false;
    }
    if (!also_find.empty()) noted_ = std::move(noted);
    std::sort(out.unopenable.begin(), out.unopenable.end());
    // Sorted in place, readdir's type going along with each name; the
    // names then stand once each, moved forward over the ones left out.
    std::sort(out.entries.begin() + static_cast<std::ptrdiff_t>(first), out.entries.end(),
              [](const WalkEntry& a, const WalkEntry& b) { return a.name != b.name ? a.name < b.name : a.host < b.host; });
    std::size_t kept = first;
    // Names differing only in case stand once, for the name a path reaches.
    std::vector<WalkEntry>& all = out.entries;
    for (std::size_t i = first; i < all.size();) {
      std::size_t pick = i;
      std::size_t j = i;
      for (; j < all.size() && all[j].name == all[i].name; ++j) {
        if (all[j].host == all[j].name) pick = j;
      }
      i = j;
      WalkEntry& c = all[pick];
      const std::uint8_t listed = known_type(c.host, c.drive_note);
      std::uint8_t type = listed;
      if (type == DT_LNK) {
        // A dangling link is not there, as the search leaves it out.
        struct stat st {};
        if (::fstatat(fd(), c.host.c_str(), &st, 0) != 0) continue;
        if (!confine_->holds(join(host_, c.host))) {
          out.outside.push_back(c.name);
          continue;
        }
        type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
      }
      c.directory = type == DT_DIR;
      c.drive_note = listed == DT_LNK ? checked_link : 0;
      if (&all[kept] != &c) all[kept] = std::move(c);
      ++kept;
    }
    all.resize(kept);
    return true;
  }

  std::unique_ptr<DirectoryNode> enter(const WalkEntry& entry) override {
    if (!drive_->present()) return nullptr;
    // A link checked when listed may have been pointed elsewhere since.
    if (entry.drive_note == checked_link && !confine_->holds(join(host_, entry.host))) return nullptr;
    int list_error = 0;
    const int fd = open_directory_fd(this->fd(), entry.host.c_str(), list_error, entry.drive_note != checked_link);
    if (fd < 0) return nullptr;
    return std::make_unique<FolderNode>(HeldDescriptor(fd), list_error, join(host_, entry.host), drive_);
  }

  std::unique_ptr<DirectoryNode> open_sub(std::string_view component) override {
    const char* host = nullptr;
    std::uint8_t type = DT_UNKNOWN;
    if (!drive_->present() || !look_up(component, host, type)) {
      fail_with_code(-1);
      return nullptr;
    }
    int list_error = 0;
    const int fd = open_directory_fd(this->fd(), host, list_error, type != DT_LNK && type != DT_UNKNOWN);
    if (fd < 0) {
      fail_with_errno(errno);
      return nullptr;
    }
    return std::make_unique<FolderNode>(HeldDescriptor(fd), list_error, join(host_, host), drive_);
  }

  std::optional<DirIdentity> identity() override {
    struct stat st {};
    if (::fstat(fd(), &st) != 0) return std::nullopt;
    return DirIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  }

  std::optional<std::int64_t> file_length(std::string_view name) override {
    const char* host = nullptr;
    std::uint8_t type = DT_UNKNOWN;
    if (!look_up(name, host, type)) return std::nullopt;
    struct stat st {};
    // A name listed as no link is not followed should it have become one.
    const int follow = type == DT_LNK || type == DT_UNKNOWN ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::fstatat(fd(), host, &st, follow) != 0) {
      fail_with_errno(errno);
      return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
      fail_with_code(-1);
      return std::nullopt;
    }
    // Bits that refuse may still be overruled by an access list or a
    // capability; the kernel decides those few cases.
    if (!mode_allows_read(st) && ::faccessat(fd(), host, R_OK, AT_EACCESS) != 0) {
      fail_with_errno(errno);
      return std::nullopt;
    }
    return static_cast<std::int64_t>(st.st_size);
  }

  File open_read(std::string_view name) override {
    const char* host = nullptr;
    std::uint8_t type = DT_UNKNOWN;
    if (!look_up(name, host, type)) return File();
    // What is known not to be a regular file is never opened, not even
    // briefly (a FIFO or device could be changed by it).
    if (type != DT_REG && type != DT_UNKNOWN && type != DT_LNK) {
      fail_with_code(-1);
      return File();
    }
    if (type != DT_REG) {
      struct stat st {};
      if (::fstatat(fd(), host, &st, 0) == 0 && !S_ISREG(st.st_mode)) {
        fail_with_code(-1);
        return File();
      }
    }
    // Without blocking, in case something else took the name meanwhile;
    // a regular file reads the same either way.
    const int nofollow = type == DT_LNK || type == DT_UNKNOWN ? 0 : O_NOFOLLOW;
    const int fd = ::openat(this->fd(), host, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | nofollow);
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
    std::FILE* s = ::fdopen(fd, "rb");
    if (s == nullptr) {
      const int err = errno;
      ::close(fd);
      fail_with_errno(err);
      return File();
    }
    return adopt_read_stream(s, join(host_, host));
  }

 private:
  // The host name a DOS name stands for, matched in the directory's listing
  // (read once), or the name as written; false (reported) for a link that
  // leads out of the drive.
  // A name the listing did not hold (one made since, or any name of a
  // directory that cannot be listed) is asked of the host, so that a link
  // is never followed unchecked.
  bool look_up(std::string_view name, const char*& host, std::uint8_t& type) {
    std::uint8_t listed = DT_UNKNOWN;
    if (noted_.asked.size() > 0 && name == noted_.asked) {
      written_.assign(noted_.found ? std::string_view(noted_.host) : name);
      if (noted_.found) listed = noted_.type;
    } else {
      if (!names_) names_ = read_names();
      const NameIndex::Name* found = names_->match(name);
      if (found != nullptr) {
        written_.assign(names_->name(*found));
        listed = found->type;
      } else {
        written_.assign(name);
      }
    }
    host = written_.c_str();
    type = known_type(written_, listed);
    if (type == DT_LNK && !confine_->holds(join(host_, written_))) {
      fail_with_code(-1);
      return false;
    }
    return true;
  }

  // The names of the directory, indexed for lookups; an unreadable
  // directory gives none (names are then used as written).
  std::unique_ptr<NameIndex> read_names() const {
    auto index = std::make_unique<NameIndex>();
    if (list_error_ != 0) return index;
    DIR* d = stream_;
    ::rewinddir(d);
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
      const std::string_view n(e->d_name);
      if (n != "." && n != ".." && n.size() <= 0xFFFF) index->add(n, e->d_type);
      errno = 0;
    }
    if (errno != 0) index = std::make_unique<NameIndex>();
    index->build();
    return index;
  }

  // A directory, or a link to one.
  bool is_directory(const char* host, std::uint8_t type) const {
    if (type == DT_DIR) return true;
    if (type != DT_LNK && type != DT_UNKNOWN) return false;
    struct stat st {};
    return ::fstatat(fd(), host, &st, 0) == 0 && S_ISDIR(st.st_mode);
  }

  // What readdir did not tell is asked without following a link.
  std::uint8_t known_type(const std::string& host, std::uint8_t type) const {
    if (type != DT_UNKNOWN) return type;
    struct stat st {};
    if (::fstatat(fd(), host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    if (S_ISLNK(st.st_mode)) return DT_LNK;
    if (S_ISDIR(st.st_mode)) return DT_DIR;
    if (S_ISREG(st.st_mode)) return DT_REG;
    return DT_UNKNOWN;
  }

  // Where the name asked for on the last walk listing lies.
  struct Noted {
    std::string asked;
    bool found = false;
    std::string host;
    std::uint8_t type = DT_UNKNOWN;
  };

  // The descriptor: the stream's when the directory is readable.
  int fd() const { return stream_ != nullptr ? ::dirfd(stream_) : fd_.get(); }

  HeldDescriptor fd_;
  DIR* stream_ = nullptr;
  int list_error_;
  Noted noted_;
  std::string host_;
  std::shared_ptr<const HeldDrive> drive_;
  const Confinement* confine_;
  std::unique_ptr<NameIndex> names_;
  std::string written_;
};

class FolderDrive final : public Drive {
 public:
  explicit FolderDrive(std::string host_dir) : root_(std::move(host_dir)), confine_(root_) {}

  DriveKind kind() const override { return DriveKind::directory; }
  const std::string& source() const override { return root_; }

  bool host_location(std::string_view path, HostSplit& out) override {
    return resolve_within(root_, false, true, path, out, &confine_);
  }

  bool list(std::string_view dir, std::string_view name_pattern, std::uint8_t attributes,
            std::vector<FindEntry>& out) override {
    HostSplit where;
    if (!host_location(dir, where)) {
      fail_with_code(-1);
      return false;
    }
    return list_host_directory(whole(where), name_pattern, attributes, out, &confine_);
  }

  File open_read(std::string_view path) override {
    HostSplit where;
    if (!host_location(path, where)) {
      fail_with_code(-1);
      return File();
    }
    return open_host_file(whole(where), Mode::read);
  }

  std::optional<std::int64_t> file_length(std::string_view path) override {
    HostSplit& where = length_split();
    if (!host_location(path, where)) {
      fail_with_code(-1);
      return std::nullopt;
    }
    return host_file_length(where);
  }

  std::optional<DirIdentity> directory_identity(std::string_view path) override {
    HostSplit where;
    if (!host_location(path, where)) return std::nullopt;
    return host_directory_identity(whole(where));
  }

  std::unique_ptr<DirectoryNode> open_directory(char, std::string_view path) override {
    HostSplit where;
    if (!host_location(path, where)) {
      fail_with_code(-1);
      return nullptr;
    }
    std::string host = whole(where);
    int list_error = 0;
    const int fd = open_directory_fd(AT_FDCWD, host.c_str(), list_error);
    if (fd < 0) {
      fail_with_errno(errno);
      return nullptr;
    }
    if (!held_) held_ = std::make_shared<const HeldDrive>(root_);
    return std::make_unique<FolderNode>(HeldDescriptor(fd), list_error, std::move(host), held_);
  }

 private:
  std::string root_;
  Confinement confine_;
  std::shared_ptr<const HeldDrive> held_;
};

}  // namespace

std::unique_ptr<Drive> make_folder_drive(std::string host_dir) {
  return std::make_unique<FolderDrive>(std::move(host_dir));
}

}  // namespace vlm::dos::detail
