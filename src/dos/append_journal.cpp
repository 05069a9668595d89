// The journal is a few text lines: the files with their identities and
// lengths, then "begun" once it is complete. A run that replaces its files
// adds the temporary files and their targets, then "replacing". Paths are
// written with their length before them, so any byte may be in them.
#include "dos/append_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <charconv>
#include <optional>
#include <thread>

#include "dos/internal/disk_syncs.h"
#include "dos/internal/listing_cache.h"
#include "dos/paths.h"

namespace vlm::dos {

namespace {

constexpr std::string_view journal_heading = "velmora append journal 1\n";
constexpr std::string_view begun_mark = "begun\n";
constexpr std::string_view replacing_mark = "replacing\n";
// How often a journal another process holds is looked at again, 10 ms apart.
constexpr int held_tries = 30;

// A host descriptor that closes itself.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

bool lock_now(int fd) {
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

bool sync_fd(int fd) {
  if (!detail::disk_syncs_on()) return true;
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

std::string parent_of(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

// A folder's entries reach the disk: a file made, renamed or removed in it
// stays so after a power cut.
bool sync_folder(const std::string& host_dir) {
  if (!detail::disk_syncs_on()) return true;
  Fd dir(::open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return dir && sync_fd(dir.get());
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;  // a write that takes nothing says no more
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<HostFileId> id_of(const struct stat& st) {
  return host_id_of(st);
}

// Whether the descriptor's file still has the name `path`.
bool still_named(int fd, const std::string& path) {
  struct stat by_fd {};
  struct stat by_name {};
  return ::fstat(fd, &by_fd) == 0 && by_fd.st_nlink > 0 && ::lstat(path.c_str(), &by_name) == 0 &&
         id_of(by_fd) == id_of(by_name);
}

void put_path(std::string& out, std::string_view path) {
  out += std::to_string(path.size());
  out += ' ';
  out += path;
}

// Reads the journal's fields in order; any field that is not there makes
// the reader failed().
class Fields {
 public:
  explicit Fields(std::string_view text) : text_(text) {}
  bool failed() const { return failed_; }
  bool at_end() const { return text_.empty(); }
  bool take(std::string_view literal) {
    if (failed_ || !text_.starts_with(literal)) return false;
    text_.remove_prefix(literal.size());
    return true;
  }
  std::uint64_t number() {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text_.data(), text_.data() + text_.size(), value);
    if (ec != std::errc() || end == text_.data()) failed_ = true;
    text_.remove_prefix(static_cast<std::size_t>(end - text_.data()));
    return value;
  }
  void blank() { expect(' '); }
  void line_end() { expect('\n'); }
  std::string path() {
    const std::uint64_t size = number();
    blank();
    if (failed_ || size > text_.size()) {
      failed_ = true;
      return {};
    }
    std::string out(text_.substr(0, size));
    text_.remove_prefix(size);
    return out;
  }

 private:
  void expect(char c) {
    if (failed_ || text_.empty() || text_[0] != c) {
      failed_ = true;
      return;
    }
    text_.remove_prefix(1);
  }
  std::string_view text_;
  bool failed_ = false;
};

struct Recorded {
  bool created = false;
  HostFileId id;
  std::int64_t length = 0;
  std::string path;
};

struct Journal {
  bool begun = false;  // complete: the run may have appended
  std::vector<Recorded> files;
  std::vector<std::pair<std::string, std::string>> replacements;  // only once complete
};

Journal parse(std::string_view text) {
  Journal j;
  Fields in(text);
  if (!in.take(journal_heading)) return j;
  while (in.take("file ")) {
    Recorded r;
    r.created = in.number() != 0;
    in.blank();
    r.id.device = in.number();
    in.blank();
    r.id.inode = in.number();
    in.blank();
    r.length = static_cast<std::int64_t>(in.number());
    in.blank();
    r.path = in.path();
    in.line_end();
    if (in.failed()) return Journal{};
    j.files.push_back(std::move(r));
  }
  if (!in.take(begun_mark)) return Journal{};
  j.begun = true;
  std::vector<std::pair<std::string, std::string>> replacements;
  while (in.take("replace ")) {
    std::string temp = in.path();
    in.blank();
    std::string target = in.path();
    in.line_end();
    if (in.failed()) return j;
    replacements.emplace_back(std::move(temp), std::move(target));
  }
  if (in.take(replacing_mark)) j.replacements = std::move(replacements);
  return j;
}

std::string read_all(int fd) {
  std::string text;
  char block[4096];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(block, static_cast<std::size_t>(n));
  }
  return text;
}

// Puts one recorded file back; what was done, for the repair's line.
std::string put_back(const Recorded& r, bool replaced) {
  // Even a brief open could change a device or FIFO that has the name now.
  struct stat named {};
  if (::stat(r.path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
    return r.path + (replaced ? " replaced by the run's whole conversion" : " left alone: another file has its name now");
  }
  Fd fd(::open(r.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0) return r.path + " gone";
  if (!S_ISREG(st.st_mode) || id_of(st) != r.id) {
    return r.path + (replaced ? " replaced by the run's whole conversion" : " left alone: another file has its name now");
  }
  if (st.st_size < r.length) return r.path + " left alone: shorter than before the run";
  if (st.st_size > r.length && ::ftruncate(fd.get(), static_cast<off_t>(r.length)) != 0) {
    return r.path + " could not be cut back";
  }
  if (r.created && r.length == 0) {
    if (::lstat(r.path.c_str(), &named) == 0 && id_of(named) == r.id && ::unlink(r.path.c_str()) == 0) {
      detail::note_removed(r.path);
      sync_folder(parent_of(r.path));
      return r.path + " removed: the run had made it";
    }
  }
  sync_fd(fd.get());
  if (st.st_size == r.length) return r.path + " as it was";
  return r.path + " cut back to " + std::to_string(r.length) + " bytes";
}

enum class Repair { repaired, held, not_there };

// Repairs the journal `path` unless a living run holds it.
Repair repair_one(const std::string& path, std::vector<std::string>& lines) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return errno == ENOENT ? Repair::not_there : Repair::held;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Repair::held;
  if (!lock_now(fd.get())) return Repair::held;
  // Another repair may have finished with it between the open and the lock.
  if (!still_named(fd.get(), path)) return Repair::not_there;

  const Journal j = parse(read_all(fd.get()));
  std::string line;
  // An incomplete journal is a run that died before its first append.
  if (j.begun) {
    for (const auto& [temp, target] : j.replacements) {
      if (::rename(temp.c_str(), target.c_str()) == 0) {
        detail::note_renamed(temp, target);
        sync_folder(parent_of(target));
      }
    }
    for (const Recorded& r : j.files) {
      bool replaced = false;
      for (const auto& [temp, target] : j.replacements) replaced = replaced || target == r.path;
      line += (line.empty() ? "" : ", ") + put_back(r, replaced);
    }
  }
  if (::unlink(path.c_str()) != 0) return Repair::held;
  detail::note_removed(path);
  sync_folder(parent_of(path));
  if (j.begun) lines.push_back("repaired what a run that did not finish left: " + line);
  return Repair::repaired;
}

std::optional<std::string> host_folder(std::string_view dos_dir) {
  std::optional<std::string> host = resolve(dos_dir);
  if (host && host->empty()) host = ".";
  return host;
}

// The names in a host folder, read once.
std::vector<std::string> names_in(const std::string& host_dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(host_dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
  ::closedir(d);
  return names;
}

std::string join_host(const std::string& dir, const std::string& name) {
  return dir.ends_with('/') ? dir + name : dir + "/" + name;
}

}  // namespace

AppendJournal::~AppendJournal() { close_fd(); }

AppendJournal::AppendJournal(AppendJournal&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

AppendJournal& AppendJournal::operator=(AppendJournal&& other) noexcept {
  if (this != &other) {
    close_fd();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

void AppendJournal::close_fd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

AppendJournal::Begin AppendJournal::begin(std::string_view beside_dos_path, const std::vector<Tracked>& files,
                                          std::vector<std::string>& repairs) {
  close_fd();
  const std::optional<std::string> host = resolve(std::string(beside_dos_path) + std::string(journal_suffix));
  if (!host) return Begin::failed;
  path_ = *host;
  int held_for = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    Fd fd(::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) {
      if (errno != EEXIST) return Begin::failed;
      // A journal left by a run that is gone is repaired before the lengths
      // are taken. The caller holds the file's lock, so no other run can
      // be appending to it: one held is another run's repair of it, which
      // takes moments, or a journal this run cannot take over.
      if (repair_one(path_, repairs) == Repair::held) {
        if (++held_for > held_tries) return Begin::held;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        --attempt;
      }
      continue;
    }
    detail::note_created(path_);
    // A sweep of another run may have found it before the lock and taken
    // it for a dead run's: it is made anew.
    if (!lock_now(fd.get()) || !still_named(fd.get(), path_)) continue;
    std::string text(journal_heading);
    bool known = true;
    for (const Tracked& t : files) {
      const std::optional<HostFileId> id = t.file->identity();
      const std::int64_t length = t.file->length();
      known = known && id && length >= 0 && !t.file->host_path().empty();
      if (!known) break;
      text += "file ";
      text += t.created ? "1 " : "0 ";
      text += std::to_string(id->device) + " " + std::to_string(id->inode) + " " + std::to_string(length) + " ";
      put_path(text, t.file->host_path());
      text += '\n';
    }
    text += begun_mark;
    if (!known || !write_all(fd.get(), text) || !sync_fd(fd.get()) || !sync_folder(parent_of(path_))) {
      ::unlink(path_.c_str());
      detail::note_removed(path_);
      return Begin::failed;
    }
    fd_ = ::dup(fd.get());
    if (fd_ < 0) {
      ::unlink(path_.c_str());
      detail::note_removed(path_);
      return Begin::failed;
    }
    return Begin::begun;
  }
  return Begin::failed;
}

bool AppendJournal::record_replacements(const std::vector<std::pair<std::string, std::string>>& temp_to_target) {
  if (fd_ < 0 || ::lseek(fd_, 0, SEEK_END) < 0) {
    error_ = fd_ < 0 ? EBADF : errno;
    return false;
  }
  std::string text;
  for (const auto& [temp, target] : temp_to_target) {
    text += "replace ";
    put_path(text, temp);
    text += ' ';
    put_path(text, target);
    text += '\n';
  }
  text += replacing_mark;
  if (write_all(fd_, text) && sync_fd(fd_)) return true;
  error_ = errno;
  return false;
}

bool AppendJournal::end() {
  if (fd_ < 0) return true;
  const bool removed = ::unlink(path_.c_str()) == 0;
  if (removed) detail::note_removed(path_);
  const bool synced = removed && sync_folder(parent_of(path_));
  if (!synced) error_ = errno;
  close_fd();
  return synced;
}

std::vector<std::string> repair_interrupted_appends(std::string_view dos_dir) {
  std::vector<std::string> lines;
  const std::optional<std::string> dir = host_folder(dos_dir);
  if (!dir) return lines;
  for (const std::string& name : names_in(*dir)) {
    if (name.size() > journal_suffix.size() && name.ends_with(journal_suffix)) repair_one(join_host(*dir, name), lines);
  }
  return lines;
}

void remove_leftover_temporaries(std::string_view dos_dir) {
  const std::optional<std::string> dir = host_folder(dos_dir);
  if (!dir) return;
  for (const std::string& name : names_in(*dir)) {
    if (!is_temporary_name(name)) continue;
    const std::string path = join_host(*dir, name);
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (!lock_now(fd.get()) || !still_named(fd.get(), path)) continue;
    if (::unlink(path.c_str()) == 0) detail::note_removed(path);
  }
}

}  // namespace vlm::dos
