// A host folder as a drive: its paths are matched component by component
// against the listing cache, and a directory held open is a descriptor that
// names are looked up and opened relative to. Every open goes beneath the
// drive root held open (beneath.h), so links are followed only while they
// stay inside the folder, whatever renames happen meanwhile.
#include "dos/internal/folder_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "dos/internal/beneath.h"
#include "dos/internal/beneath_files.h"
#include "dos/internal/confinement.h"
#include "dos/internal/directory_node.h"
#include "dos/internal/directory_reader.h"
#include "dos/internal/failure.h"
#include "dos/internal/host_files.h"
#include "dos/internal/host_names.h"
#include "dos/internal/listing_cache.h"
#include "dos/internal/name_index.h"
#include "dos/names.h"

namespace vlm::dos::detail {
namespace {

// A walk entry's drive note, once it is listed: a directory itself (no
// link), so it is entered as a child of the directory listed.
constexpr std::uint8_t listed_child = 1;

// Both made once for every directory a walk enters, so each is built in
// one allocation.
std::string below(std::string_view rel, std::string_view name) {
  if (rel.empty()) return std::string(name);
  std::string out;
  out.reserve(rel.size() + 1 + name.size());
  out += rel;
  out += '/';
  out += name;
  return out;
}

// join() of host_names.h, as the host path of a directory entered.
std::string host_below(std::string_view host, std::string_view name) {
  const bool slash = host.empty() || host.back() != '/';
  std::string out;
  out.reserve(host.size() + 1 + name.size());
  out += host;
  if (slash) out += '/';
  out += name;
  return out;
}

class FolderNode final : public DirectoryNode {
 public:
  FolderNode(HeldDescriptor fd, int list_error, std::string rel, std::string host,
             std::shared_ptr<const DriveRoot> root, bool child = false)
      : fd_(std::move(fd)),
        reader_(fd_.get()),
        list_error_(list_error),
        rel_(std::move(rel)),
        host_(std::move(host)),
        root_(std::move(root)),
        child_(child) {}

  bool list_for_walk(WalkListing& out, std::string_view also_find) override {
    noted_ = Noted{};
    if (!start_listing()) return false;
    // Only names the search could return are kept: without extension, 8.3.
    // They go straight into the listing, with the listed type beside them.
    const std::size_t first = out.entries.size();
    std::string dos_name;
    Noted noted;
    noted.asked.assign(also_find);
    std::string_view name;
    std::uint8_t listed = DT_UNKNOWN;
    std::unique_ptr<NameIndex> names = out.keep_names ? std::make_unique<NameIndex>() : nullptr;
    while (reader_.next(name, listed)) {
      if (name == "." || name == "..") continue;
      if (names && name.size() <= 0xFFFF) names->add(name, listed);
      if (walk_name(name, dos_name)) {
        out.entries.push_back({dos_name, false, listed, std::string(name)});
      } else if (out.want_unopenable && unopenable_name(name) && is_directory(std::string(name), listed)) {
        out.unopenable.emplace_back(name);
      }
      // The exact name wins, else the first in byte order, as a path finds it.
      // Only a name of its length can match (asked for every name read).
      if (name.size() == also_find.size() && !also_find.empty() && compare_folded(name, also_find) == 0 &&
          twin_takes_place(name, also_find, noted.found, noted.host)) {
        noted.found = true;
        noted.host.assign(name);
        noted.type = listed;
      }
    }
    if (reader_.error() != 0) {
      fail_with_errno(reader_.error());
      return false;
    }
    if (!also_find.empty()) noted_ = std::move(noted);
    if (names) {
      names->build();
      names_ = std::move(names);
    }
    std::sort(out.unopenable.begin(), out.unopenable.end());
    // Sorted in place, the listed type going along with each name; the
    // names then stand once each, moved forward over the ones left out.
    std::sort(out.entries.begin() + static_cast<std::ptrdiff_t>(first), out.entries.end(),
              [](const WalkEntry& a, const WalkEntry& b) { return a.name != b.name ? a.name < b.name : a.host < b.host; });
    std::size_t kept = first;
    // Names differing only in case stand once, for the name a path reaches.
    std::vector<WalkEntry>& all = out.entries;
    for (std::size_t i = first; i < all.size();) {
      TwinChoice<WalkEntry> choice(all[i].name);
      std::size_t j = i;
      for (; j < all.size() && all[j].name == all[i].name; ++j) choice.offer(all[j].host, &all[j]);
      i = j;
      WalkEntry& c = *choice.chosen();
      std::uint8_t type = known_type(c.host, c.drive_note);
      const bool child = type == DT_DIR;
      if (type == DT_LNK) {
        // Where it leads is asked beneath the root: a link out of the drive
        // is named as one, a dangling link is not there.
        struct stat st {};
        const HeldDescriptor target(root_->open(fd(), rel_, c.host, O_PATH));
        if (target.get() < 0) {
          if (errno == EXDEV) out.outside.push_back(c.name);
          continue;
        }
        if (::fstat(target.get(), &st) != 0) continue;
        type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
      }
      c.directory = type == DT_DIR;
      c.drive_note = child ? listed_child : 0;
      if (&all[kept] != &c) all[kept] = std::move(c);
      ++kept;
    }
    all.resize(kept);
    return true;
  }

  bool list_files(std::vector<std::string>& out) override {
    if (!start_listing()) return false;
    struct Seen {
      std::string dos;
      std::string host;
      std::uint8_t type;
    };
    std::vector<Seen> seen;
    std::string_view name;
    std::uint8_t listed = DT_UNKNOWN;
    while (reader_.next(name, listed)) {
      // Hidden names are not asked for; longer ones are no 8.3 name.
      if (name.empty() || name[0] == '.' || name.size() > 12) continue;
      std::string dos = fold(name);
      if (valid_dos_name(dos)) seen.push_back({std::move(dos), std::string(name), listed});
    }
    if (reader_.error() != 0) {
      fail_with_errno(reader_.error());
      return false;
    }
    std::sort(seen.begin(), seen.end(),
              [](const Seen& a, const Seen& b) { return a.dos != b.dos ? a.dos < b.dos : a.host < b.host; });
    // Names differing only in case stand once, for the name a path reaches
    // (the exact one, else the first in byte order), whatever its kind.
    for (std::size_t i = 0; i < seen.size();) {
      TwinChoice<const Seen> choice(seen[i].dos);
      std::size_t j = i;
      for (; j < seen.size() && seen[j].dos == seen[i].dos; ++j) choice.offer(seen[j].host, &seen[j]);
      i = j;
      const Seen& s = *choice.chosen();
      std::uint8_t type = known_type(s.host, s.type);
      if (type == DT_LNK) {
        // Where it leads is asked beneath the root: a link out of the drive
        // or a dangling one is not there.
        struct stat st {};
        const HeldDescriptor target(root_->open(fd(), rel_, s.host, O_PATH));
        if (target.get() < 0 || ::fstat(target.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        type = DT_REG;
      }
      if (type == DT_REG) out.push_back(s.dos);
    }
    return true;
  }

  std::unique_ptr<DirectoryNode> enter(const WalkEntry& entry) override {
    // Listed as a directory itself: opened so only if it still is one, else
    // (a link or a mount there by now) as any name is.
    if (entry.drive_note == listed_child) {
      const int fd = root_->open_child_directory(this->fd(), entry.host, O_RDONLY);
      if (fd >= 0) {
        return std::make_unique<FolderNode>(HeldDescriptor(fd), 0, below(rel_, entry.host),
                                            host_below(host_, entry.host), root_, true);
      }
    }
    return open_at(entry.host);
  }

  bool entered_as_child() const override { return child_; }

  std::unique_ptr<DirectoryNode> open_sub(std::string_view component) override {
    const char* host = nullptr;
    std::uint8_t type = DT_UNKNOWN;
    if (!look_up(component, host, type)) return nullptr;
    std::unique_ptr<DirectoryNode> sub = open_at(host);
    if (!sub) fail_with_errno(errno);
    return sub;
  }

  std::optional<DirIdentity> identity() override {
    struct stat st {};
    if (::fstat(fd(), &st) != 0) return std::nullopt;
    return host_id_of(st);
  }

  std::optional<std::int64_t> file_length(std::string_view name) override {
    const char* host = nullptr;
    std::uint8_t type = DT_UNKNOWN;
    if (!look_up(name, host, type)) return std::nullopt;
    return plain_length_beneath(*root_, fd(), rel_, host);
  }

  File open_read(std::string_view name) override {
    const char* host = nullptr;
    std::uint8_t type = DT_UNKNOWN;
    if (!look_up(name, host, type)) return File();
    const std::string found(host);
    return read_beneath(*root_, fd(), rel_, found, type, join(host_, found));
  }

 private:
  std::unique_ptr<DirectoryNode> open_at(const std::string& host) {
    int list_error = 0;
    const int fd = directory_beneath(*root_, this->fd(), rel_, host, list_error);
    if (fd < 0) return nullptr;
    return std::make_unique<FolderNode>(HeldDescriptor(fd), list_error, below(rel_, host), host_below(host_, host),
                                        root_);
  }

  // The host name a DOS name stands for, matched in the directory's listing
  // (read once), or the name as written where the directory cannot be
  // listed. A name the listing made in this operation does not hold is not
  // there (reported), without asking the host again.
  bool look_up(std::string_view name, const char*& host, std::uint8_t& type) {
    type = DT_UNKNOWN;
    if (noted_.asked.size() > 0 && name == noted_.asked) {
      if (!noted_.found) return absent();
      host = noted_.host.c_str();
      type = noted_.type;
      return true;
    }
    if (list_error_ == 0) {
      if (!names_) names_ = read_names();
      if (names_) {
        // The name is used where the index holds it, ended for the system
        // call there, so a lookup copies nothing.
        const NameIndex::Name* found = names_->match(name);
        if (found == nullptr) return absent();
        host = names_->c_name(*found);
        type = found->type;
        return true;
      }
    }
    written_.assign(name);
    host = written_.c_str();
    return true;
  }

  static bool absent() {
    fail_with_errno(ENOENT);
    return false;
  }

  // The names of the directory, indexed for lookups; nothing when it cannot
  // be read (names are then used as written).
  std::unique_ptr<NameIndex> read_names() {
    if (!reader_.rewind()) return nullptr;
    auto index = std::make_unique<NameIndex>();
    std::string_view n;
    std::uint8_t type = DT_UNKNOWN;
    while (reader_.next(n, type)) {
      if (n != "." && n != ".." && n.size() <= 0xFFFF) index->add(n, type);
    }
    if (reader_.error() != 0) return nullptr;
    index->build();
    return index;
  }

  // A directory, or a link to one (beneath the root).
  bool is_directory(const std::string& host, std::uint8_t type) const {
    if (type == DT_DIR) return true;
    if (type != DT_LNK && type != DT_UNKNOWN) return false;
    const HeldDescriptor target(root_->open(fd(), rel_, host, O_PATH | O_DIRECTORY));
    return target.get() >= 0;
  }

  // What the listing did not tell is asked without following a link.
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

  int fd() const { return fd_.get(); }
  // Reads the listing from its start again; false (reported) when the
  // directory could not be listed at its open or cannot be now.
  bool start_listing() {
    if (list_error_ != 0) {
      fail_with_errno(list_error_);
      return false;
    }
    if (!reader_.rewind()) {
      fail_with_errno(errno);
      return false;
    }
    return true;
  }

  HeldDescriptor fd_;
  DirectoryReader reader_;
  int list_error_;
  Noted noted_;
  std::string rel_;   // below the drive root
  std::string host_;  // the whole host path, as files opened here are known
  std::shared_ptr<const DriveRoot> root_;
  std::unique_ptr<NameIndex> names_;
  std::string written_;
  bool child_;  // opened as a child of the directory it was entered from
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
    std::string rel;
    if (!below_root(dir, rel)) return false;
    return list_beneath(held(), rel, name_pattern, attributes, out);
  }

  File open_read(std::string_view path) override {
    std::string rel;
    if (!below_root(path, rel)) return File();
    return read_beneath(held(), held().fd(), "", rel, DT_UNKNOWN, rel.empty() ? root_ : join(root_, rel));
  }

  std::optional<std::int64_t> file_length(std::string_view path) override {
    std::string rel;
    if (!below_root(path, rel)) return std::nullopt;
    // A path that is the root itself is no file.
    if (rel.empty()) {
      fail_with_code(-1);
      return std::nullopt;
    }
    return length_beneath(held(), held().fd(), "", rel);
  }

  std::optional<DirIdentity> directory_identity(std::string_view path) override {
    std::string rel;
    if (!below_root(path, rel, false)) return std::nullopt;
    return identity_beneath(held(), rel);
  }

  std::unique_ptr<DirectoryNode> open_directory(char, std::string_view path) override {
    std::string rel;
    if (!below_root(path, rel)) return nullptr;
    int list_error = 0;
    const int fd = directory_beneath(held(), held().fd(), "", rel, list_error);
    if (fd < 0) {
      fail_with_errno(errno);
      return nullptr;
    }
    std::string host = rel.empty() ? root_ : join(root_, rel);
    return std::make_unique<FolderNode>(HeldDescriptor(fd), list_error, std::move(rel), std::move(host), root_held_);
  }

 private:
  // The root, opened when first needed and held for as long as the drive is.
  const DriveRoot& held() {
    if (!root_held_) root_held_ = std::make_shared<const DriveRoot>(root_);
    return *root_held_;
  }

  // A path's host names below the root, matched against the listings;
  // false (reported when `report`) where it names nothing on the drive.
  bool below_root(std::string_view path, std::string& rel, bool report = true) {
    HostSplit where;
    if (!host_location(path, where)) {
      if (report) fail_with_code(-1);
      return false;
    }
    const std::string host = whole(where);
    std::string_view base = root_;
    while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
    if (host.compare(0, base.size(), base) != 0 || (host.size() > base.size() && host[base.size()] != '/')) {
      if (report) fail_with_code(-1);
      return false;
    }
    std::string_view rest = std::string_view(host).substr(base.size());
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    rel.assign(rest);
    held();
    return true;
  }

  std::string root_;
  Confinement confine_;
  std::shared_ptr<const DriveRoot> root_held_;
};

}  // namespace

std::unique_ptr<Drive> make_folder_drive(std::string host_dir) {
  return std::make_unique<FolderDrive>(std::move(host_dir));
}

}  // namespace vlm::dos::detail
