// Byte-exact files on DOS paths. Every failure is an ordinary result; device
// errors also go to the critical-error hook as DOS-style codes.
#include "dos/files.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "dos/internal/disk_syncs.h"
#include "dos/internal/drive_table.h"
#include "dos/internal/failure.h"
#include "dos/internal/host_files.h"
#include "dos/internal/host_names.h"
#include "dos/internal/listing_cache.h"
#include "dos/paths.h"
#include "dos/internal/state.h"

namespace vlm::dos {

using namespace detail;

// ---- File

File::~File() { close(); }

File::File(File&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)),
      fd_(std::exchange(other.fd_, -1)),
      host_path_(std::move(other.host_path_)),
      failed_(std::exchange(other.failed_, false)),
      write_failed_(std::exchange(other.write_failed_, false)),
      write_failure_(std::exchange(other.write_failure_, Failure{})),
      read_failed_(std::exchange(other.read_failed_, false)),
      read_failure_(std::exchange(other.read_failure_, Failure{})),
      writable_(std::exchange(other.writable_, false)),
      unreadable_(std::exchange(other.unreadable_, false)),
      settled_(std::exchange(other.settled_, false)),
      wrote_(std::exchange(other.wrote_, false)),
      reserved_(std::exchange(other.reserved_, 0)),
      ahead_(std::move(other.ahead_)),
      ahead_pos_(std::exchange(other.ahead_pos_, 0)),
      ahead_end_(std::exchange(other.ahead_end_, 0)),
      unread_(std::exchange(other.unread_, -1)),
      write_buffer_(std::move(other.write_buffer_)),
      open_failure_(std::exchange(other.open_failure_, Failure{})),
      positioned_(std::move(other.positioned_)),
      positioned_at_(std::exchange(other.positioned_at_, 0)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    stream_ = std::exchange(other.stream_, nullptr);
    fd_ = std::exchange(other.fd_, -1);
    host_path_ = std::move(other.host_path_);
    failed_ = std::exchange(other.failed_, false);
    write_failed_ = std::exchange(other.write_failed_, false);
    write_failure_ = std::exchange(other.write_failure_, Failure{});
    read_failed_ = std::exchange(other.read_failed_, false);
    read_failure_ = std::exchange(other.read_failure_, Failure{});
    writable_ = std::exchange(other.writable_, false);
    unreadable_ = std::exchange(other.unreadable_, false);
    settled_ = std::exchange(other.settled_, false);
    wrote_ = std::exchange(other.wrote_, false);
    reserved_ = std::exchange(other.reserved_, 0);
    ahead_ = std::move(other.ahead_);
    ahead_pos_ = std::exchange(other.ahead_pos_, 0);
    ahead_end_ = std::exchange(other.ahead_end_, 0);
    unread_ = std::exchange(other.unread_, -1);
    write_buffer_ = std::move(other.write_buffer_);
    open_failure_ = std::exchange(other.open_failure_, Failure{});
    positioned_ = std::move(other.positioned_);
    positioned_at_ = std::exchange(other.positioned_at_, 0);
  }
  return *this;
}

namespace {
constexpr std::size_t read_ahead_size = 64 * 1024;
constexpr std::size_t write_block_size = 64 * 1024;

// Read-ahead blocks of closed files, kept for the next ones: a conversion
// opens a file per directory, and a fresh block would cost its zeroing and
// its pages each time.
std::vector<std::vector<char>>& spare_blocks() {
  static std::vector<std::vector<char>> spare;
  return spare;
}

std::vector<char> take_block() {
  std::vector<std::vector<char>>& spare = spare_blocks();
  if (spare.empty()) return std::vector<char>(read_ahead_size);
  std::vector<char> block = std::move(spare.back());
  spare.pop_back();
  return block;
}

void give_back(std::vector<char>&& block) {
  std::vector<std::vector<char>>& spare = spare_blocks();
  if (block.size() == read_ahead_size && spare.size() < 4) spare.push_back(std::move(block));
  block = std::vector<char>();
}

// Reads straight from the descriptor, as much as it gives up to `n`: a file
// opened for reading only never goes through a stream's own buffer (which
// would cost a stat to size it, and a copy).
ssize_t read_some(int fd, char* to, std::size_t n) {
  ssize_t got;
  do {
    got = ::read(fd, to, n);
  } while (got < 0 && errno == EINTR);
  return got;
}
}  // namespace

int File::descriptor() const { return fd_ >= 0 ? fd_ : ::fileno(stream_); }

long File::read_on(char* to, std::size_t n) {
  if (!positioned_) return read_some(descriptor(), to, n);
  int error = 0;
  const std::int64_t got = positioned_->read_at(positioned_at_, to, n, error);
  if (got < 0) {
    errno = error;
    return -1;
  }
  positioned_at_ += got;
  return static_cast<long>(got);
}

int File::fill_ahead() {
  if (ahead_.empty()) ahead_ = take_block();
  ahead_pos_ = ahead_end_ = 0;
  // A file whose length was known at the open ends there without a read.
  if (unread_ == 0) return 0;
  const long got = read_on(ahead_.data(), ahead_.size());
  if (got < 0) {
    lose_reads(fail_with_errno(errno));
    return -1;
  }
  ahead_end_ = static_cast<std::size_t>(got);
  if (unread_ > 0) unread_ = got >= unread_ ? 0 : unread_ - got;
  return got > 0 ? 1 : 0;
}

bool File::read_refused() {
  if (read_fault()) {
    lose_reads(last_failure());
    return true;
  }
  if (unreadable_) {
    lose_reads(fail_with_errno(EIO));
    return true;
  }
  return false;
}

bool File::read_line(std::string& out, std::size_t max_chars) {
  out.clear();
  if (!is_open() || max_chars == 0) return false;
  if (read_refused()) return false;
  if (writable_) {
    // Straight from the stream, which writes may move as well.
    for (std::size_t left = max_chars; left > 0; --left) {
      const int c = getc_unlocked(stream_);
      if (c == EOF) break;
      out += static_cast<char>(c);
      if (c == '\n') break;
    }
    if (std::ferror(stream_)) {
      lose_reads(fail_with_errno(errno));
      return false;
    }
    return !out.empty();
  }
  for (std::size_t left = max_chars; left > 0;) {
    if (ahead_pos_ == ahead_end_) {
      const int filled = fill_ahead();
      if (filled < 0) return false;
      if (filled == 0) break;
    }
    const char* from = ahead_.data() + ahead_pos_;
    const std::size_t avail = std::min(ahead_end_ - ahead_pos_, left);
    const void* lf = std::memchr(from, '\n', avail);
    const std::size_t take = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - from) + 1 : avail;
    out.append(from, take);
    ahead_pos_ += take;
    left -= take;
    if (lf != nullptr) break;
  }
  return !out.empty();
}

std::size_t File::read(void* buffer, std::size_t n) {
  if (!is_open() || n == 0) return 0;
  if (read_refused()) return 0;
  // What read_line has read ahead comes first.
  std::size_t got = std::min(n, ahead_end_ - ahead_pos_);
  if (got > 0) {
    std::memcpy(buffer, ahead_.data() + ahead_pos_, got);
    ahead_pos_ += got;
  }
  if (got < n && writable_) {
    got += std::fread(static_cast<char*>(buffer) + got, 1, n - got, stream_);
    if (got < n && std::ferror(stream_)) lose_reads(fail_with_errno(errno));
  }
  while (got < n && !writable_ && unread_ != 0) {
    const long more = read_on(static_cast<char*>(buffer) + got, n - got);
    if (more < 0) {
      lose_reads(fail_with_errno(errno));
      break;
    }
    if (more == 0) break;
    got += static_cast<std::size_t>(more);
    if (unread_ > 0) unread_ = more >= unread_ ? 0 : unread_ - more;
  }
  return got;
}

std::size_t File::read_at(std::int64_t offset, void* buffer, std::size_t n) {
  if (!is_open() || n == 0 || offset < 0) return 0;
  if (read_refused()) return 0;
  if (writable_ && std::fflush(stream_) != 0) {
    lose_writes(fail_with_errno(errno));
    return 0;
  }
  if (positioned_) {
    int error = 0;
    const std::int64_t r = positioned_->read_at(offset, buffer, n, error);
    if (r >= 0) return static_cast<std::size_t>(r);
    lose_reads(fail_with_errno(error));
    return 0;
  }
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(descriptor(), static_cast<char*>(buffer) + got, n - got,
                              static_cast<off_t>(offset) + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      lose_reads(fail_with_errno(errno));
      break;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

Status File::lose_writes(const Failure& why) {
  failed_ = true;
  if (!write_failed_) {
    write_failed_ = true;
    write_failure_ = why;
  }
  return write_failure_;
}

void File::lose_reads(const Failure& why) {
  failed_ = true;
  if (read_failed_) return;
  read_failed_ = true;
  read_failure_ = why;
}

Status File::written() const { return write_failed_ ? Status(write_failure_) : Status(); }

Status File::not_open() const {
  const Failure& f = open_failure_;
  if (f.code >= 0 || f.host_errno != 0 || f.image != ImageError::none) return f;
  return Failure{-1, EBADF};
}

Status File::write(std::string_view bytes) {
  if (stream_ == nullptr) return not_open();
  settled_ = false;
  wrote_ = true;
  if (write_fault()) return lose_writes(last_failure());
  std::size_t allowed = write_allowance(bytes.size());
  // The program has one thread, so the stream needs no lock per line.
#ifdef __GLIBC__
  std::size_t put = allowed == 0 ? 0 : ::fwrite_unlocked(bytes.data(), 1, allowed, stream_);
#else
  std::size_t put = allowed == 0 ? 0 : std::fwrite(bytes.data(), 1, allowed, stream_);
#endif
  if (put < allowed) return lose_writes(fail_with_errno(errno));
  // The rest was refused by the injected write limit, which said why.
  if (put < bytes.size()) return lose_writes(last_failure());
  return {};
}

std::int64_t File::length() {
  if (!is_open()) return -1;
  if (positioned_) return positioned_->length();
  if (writable_ && std::fflush(stream_) != 0) {
    lose_writes(fail_with_errno(errno));
    return -1;
  }
  struct stat st {};
  if (::fstat(descriptor(), &st) != 0) {
    fail_with_errno(errno);
    return -1;
  }
  return static_cast<std::int64_t>(st.st_size);
}

// A lock held elsewhere, or space not there, is no device error: neither
// goes to the critical-error hook.
Status File::try_lock() {
  if (!is_open()) return not_open();
  int rc;
  do {
    rc = ::flock(descriptor(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return Failure{-1, errno};
  return {};
}

Status File::truncate(std::int64_t length) {
  if (!is_open()) return not_open();
  if (length < 0) return Failure{-1, EINVAL};
  if (stream_ != nullptr) __fpurge(stream_);
  ahead_pos_ = ahead_end_ = 0;
  if (::ftruncate(descriptor(), static_cast<off_t>(length)) != 0 ||
      (stream_ != nullptr ? ::fseeko(stream_, static_cast<off_t>(length), SEEK_SET) != 0
                          : ::lseek(fd_, static_cast<off_t>(length), SEEK_SET) < 0)) {
    return fail_with_errno(errno);
  }
  return {};
}

Status File::settle() {
  if (stream_ == nullptr || !writable_ || settled_) return written();
  settled_ = true;
  if (wrote_ && close_fault()) {
    __fpurge(stream_);
    return lose_writes(last_failure());
  }
  if (std::fflush(stream_) != 0) return lose_writes(fail_with_errno(errno));
  struct stat st {};
  if (::fstat(::fileno(stream_), &st) == 0 && st.st_nlink == 0) {
    // No device error: the file is gone, whatever reaches it.
    lose_writes(fail_with(Failure{-1, ENOENT}));
  }
  return written();
}

Status File::reserve(std::int64_t end) {
  if (stream_ == nullptr) return not_open();
  if (!writable_) return Failure{-1, EBADF};
  if (end <= reserved_) return {};
  int rc;
  do {
    rc = ::fallocate(::fileno(stream_), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(reserved_),
                     static_cast<off_t>(end - reserved_));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0 && errno != EOPNOTSUPP && errno != ENOSYS) return Failure{code_of_errno(errno), errno};
  reserved_ = end;
  return {};
}

void File::release_reserve() {
  if (stream_ == nullptr || reserved_ == 0) return;
  const std::int64_t end = length();
  if (end >= 0 && end < reserved_) {
    ::fallocate(::fileno(stream_), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(end),
                static_cast<off_t>(reserved_ - end));
  }
  reserved_ = 0;
}

Status File::sync() {
  if (stream_ == nullptr || !writable_) return written();
  if (Status settled = settle(); !settled) return settled;
  if (!disk_syncs_on()) return {};
  int rc;
  do {
    rc = ::fsync(::fileno(stream_));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return lose_writes(fail_with_errno(errno));
  return {};
}

Status File::close() {
  if (!is_open()) return {};
  settle();
  std::FILE* s = std::exchange(stream_, nullptr);
  const int fd = std::exchange(fd_, -1);
  give_back(std::move(ahead_));
  ahead_pos_ = ahead_end_ = 0;
  const bool ok = (s != nullptr ? std::fclose(s) : ::close(fd)) == 0;
  const int close_errno = errno;
  write_buffer_.reset();  // only once the stream no longer uses it
  positioned_.reset();
  if (!ok) {
    const Failure why = fail_with_errno(close_errno);
    failed_ = true;
    return writable_ ? lose_writes(why) : Status(why);
  }
  return written();
}

std::optional<HostFileId> File::identity() const {
  struct stat st {};
  if (!is_open() || ::fstat(descriptor(), &st) != 0) return std::nullopt;
  return host_id_of(st);
}

// ---- open, remove, rename

namespace {

// Refuses what is there and not a regular file before opening it, since even
// a brief open can change a FIFO or device for whoever else uses it (a reader
// sees the end of its data, a tape rewinds). The descriptor is then opened
// without blocking, in case something else took the name in between, and is
// checked again before it is used. A descriptor for reading only is kept
// as it is (for a regular file, O_NONBLOCK changes nothing); one for
// writing becomes a stream.
int open_regular_descriptor(const std::string& path, int flags, struct stat& st) {
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // A folder in the way of a file to be written says so; a folder or a
    // device where a file is read counts as no file there, as for DOS.
    if ((flags & O_ACCMODE) != O_RDONLY && S_ISDIR(st.st_mode)) {
      fail_with_errno(EISDIR);
    } else {
      fail_with_code(-1);
    }
    return -1;
  }
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    int err = errno;
    // A FIFO without a reader refuses a writer with ENXIO: not a drive that is not ready.
    if (err == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) err = 0;
    fail_with_errno(err);
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = S_ISREG(st.st_mode) ? errno : 0;
    ::close(fd);
    fail_with_errno(err);
    return -1;
  }
  return fd;
}

std::FILE* open_regular(const std::string& path, int flags, const char* stream_mode) {
  struct stat st {};
  const int fd = open_regular_descriptor(path, flags, st);
  if (fd < 0) return nullptr;
  // Closes the descriptor and reports why it is given up.
  auto give_up = [fd](int err) -> std::FILE* {
    ::close(fd);
    fail_with_errno(err);
    return nullptr;
  };
  int fl = ::fcntl(fd, F_GETFL);
  if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) return give_up(errno);
  std::FILE* s = ::fdopen(fd, stream_mode);
  if (s == nullptr) return give_up(errno);
  return s;
}

}  // namespace

namespace detail {

std::string whole(const HostSplit& split) {
  return split.name.empty() ? split.parent : join(split.parent, split.name);
}

File open_host_file(std::string host_path, Mode mode) {
  File f;
  std::FILE* s = nullptr;
  switch (mode) {
    case Mode::read: {
      struct stat st {};
      const int fd = open_regular_descriptor(host_path, O_RDONLY, st);
      // Read to its end, whatever it grows to meanwhile.
      if (fd < 0) return f;
      return adopt_read_descriptor(fd, std::move(host_path));
    }
    case Mode::write:
      s = open_regular(host_path, O_WRONLY | O_CREAT | O_TRUNC, "wb");
      break;
    case Mode::append:
      s = open_regular(host_path, O_RDWR | O_CREAT | O_APPEND, "a+b");
      break;
    case Mode::overwrite:
      s = open_regular(host_path, O_WRONLY | O_CREAT, "wb");
      break;
    case Mode::create_new:
      s = open_regular(host_path, O_WRONLY | O_CREAT | O_EXCL, "wb");
      break;
  }
  if (s == nullptr) return f;
  f.stream_ = s;
  f.host_path_ = std::move(host_path);
  f.writable_ = true;
  // Files written a line at a time by long runs go out in large blocks; the
  // C library takes the size only along with a buffer.
  f.write_buffer_ = std::make_unique<char[]>(write_block_size);
  std::setvbuf(s, f.write_buffer_.get(), _IOFBF, write_block_size);
  note_created(f.host_path_);
  return f;
}

File adopt_read_descriptor(int fd, std::string host_path, std::int64_t length) {
  File f;
  f.fd_ = fd;
  f.host_path_ = std::move(host_path);
  f.unread_ = length;
  return f;
}

HostSplit& length_split() { return state().length_split; }

// The bytes go to an anonymous memory file, so the stream, its read-ahead
// and its length work as for any host file.
File open_bytes(std::string_view bytes) {
  const int fd = ::memfd_create("velmora-drive-file", MFD_CLOEXEC);
  if (fd < 0) {
    fail_with_errno(errno);
    return File();
  }
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      fail_with_errno(err);
      return File();
    }
    done += static_cast<std::size_t>(n);
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    const int err = errno;
    ::close(fd);
    fail_with_errno(err);
    return File();
  }
  File f;
  f.fd_ = fd;
  return f;
}

File open_unreadable() {
  File f = open_bytes({});
  f.unreadable_ = f.is_open();
  return f;
}

File open_positioned(std::unique_ptr<PositionedBytes> bytes) {
  File f = open_bytes({});
  if (f.is_open()) f.positioned_ = std::move(bytes);
  return f;
}

File failed_open() {
  File f;
  f.open_failure_ = last_failure();
  return f;
}

}  // namespace detail

namespace {

File open_path(std::string_view dos_path, Mode mode) {
  if (open_fault()) return File();
  // Only a drive's own kind reads its files; writes go to host files.
  if (mode == Mode::read && names_drive(dos_path) && dos_path.find('\0') == std::string_view::npos) {
    Drive* drive = find_drive(dos_path[0]);
    if (drive == nullptr) {
      fail_with_code(-1);
      return File();
    }
    return drive->open_read(dos_path.substr(2));
  }
  std::optional<std::string> host = resolve(dos_path);
  if (!host) {
    fail_with_code(-1);
    return File();
  }
  return open_host_file(std::move(*host), mode);
}

}  // namespace

File open(std::string_view dos_path, Mode mode) {
  File file = open_path(dos_path, mode);
  return file ? std::move(file) : failed_open();
}

namespace {

// The program never changes who it is, so this is asked once per state.
const ProcessIdentity& identity() {
  ProcessIdentity& me = state().identity;
  if (!me.known) {
    me.known = true;
    me.uid = ::geteuid();
    me.gid = ::getegid();
    const int n = ::getgroups(0, nullptr);
    me.groups.clear();
    if (n > 0) {
      me.groups.resize(static_cast<std::size_t>(n));
      const int got = ::getgroups(n, me.groups.data());
      me.groups.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
  }
  return me;
}

}  // namespace

// The owner's bits for its owner, the group's for a member, else the others'.
bool detail::mode_allows_read(const struct stat& st) {
  const ProcessIdentity& me = identity();
  if (me.uid == 0) return true;
  if (st.st_uid == me.uid) return (st.st_mode & S_IRUSR) != 0;
  if (st.st_gid == me.gid ||
      std::find(me.groups.begin(), me.groups.end(), st.st_gid) != me.groups.end()) {
    return (st.st_mode & S_IRGRP) != 0;
  }
  return (st.st_mode & S_IROTH) != 0;
}

namespace {

std::optional<std::int64_t> path_file_length(std::string_view dos_path) {
  if (open_fault()) return std::nullopt;
  if (names_drive(dos_path) && dos_path.find('\0') == std::string_view::npos) {
    Drive* drive = find_drive(dos_path[0]);
    if (drive == nullptr) {
      fail_with_code(-1);
      return std::nullopt;
    }
    return drive->file_length(dos_path.substr(2));
  }
  HostSplit& host = length_split();
  if (!resolve_split(dos_path, host)) {
    fail_with_code(-1);
    return std::nullopt;
  }
  return host_file_length(host);
}

}  // namespace

Result<std::int64_t> regular_file_length(std::string_view dos_path) {
  if (std::optional<std::int64_t> length = path_file_length(dos_path)) return *length;
  return last_failure();
}

namespace detail {

std::optional<std::int64_t> host_file_length(const HostSplit& host) {
  // One stat instead of open, fstat, fcntl and close, as this runs once for
  // every entry of a conversion; relative to the held directory, as the
  // entries of one directory come one after the other.
  std::string whole;
  int dir = host.name.empty() ? -1 : directory_handle(host.parent);
  const char* name = host.name.c_str();
  if (dir < 0) {
    // No handle (yet): the whole path; it also tells why a path fails.
    whole = host.name.empty() ? host.parent : join(host.parent, host.name);
    dir = AT_FDCWD;
    name = whole.c_str();
  }
  struct stat st {};
  if (::fstatat(dir, name, &st, 0) != 0) {
    fail_with_errno(errno);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    fail_with_code(-1);
    return std::nullopt;
  }
  // Bits that refuse may still be overruled by an access list or a
  // capability; the kernel decides those few cases.
  if (!mode_allows_read(st) && ::faccessat(dir, name, R_OK, AT_EACCESS) != 0) {
    fail_with_errno(errno);
    return std::nullopt;
  }
  return static_cast<std::int64_t>(st.st_size);
}

}  // namespace detail

namespace {

// Whether `f` still has the name `host_path`: a sweep for leftovers may
// have removed the name between its creation and its lock.
bool still_named(const File& f, const std::string& host_path) {
  struct stat st {};
  return ::stat(host_path.c_str(), &st) == 0 &&
         f.identity() == host_id_of(st);
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

File create_beside(std::string_view dos_path, std::string& temp_path) {
  static unsigned sequence = 0;
  const std::string stem = std::string(dos_path) + "." + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = stem + std::to_string(++sequence) + ".tmp";
    File f = open(temp_path, Mode::create_new);
    if (f && f.try_lock() && still_named(f, f.host_path())) return f;
    // Only a name that is taken, or taken away, is worth another try.
    if (!f && !file_identity(temp_path)) return f;
  }
  return File();
}

bool is_temporary_name(std::string_view name) {
  // <name>.<pid>-<sequence>.tmp
  if (!name.ends_with(".tmp")) return false;
  name.remove_suffix(4);
  const std::size_t dash = name.rfind('-');
  if (dash == std::string_view::npos || !all_digits(name.substr(dash + 1))) return false;
  name = name.substr(0, dash);
  const std::size_t point = name.rfind('.');
  return point != std::string_view::npos && point > 0 && all_digits(name.substr(point + 1));
}

std::optional<HostFileId> file_identity(std::string_view dos_path) {
  std::optional<std::string> host = resolve(dos_path);
  struct stat st {};
  if (!host || ::stat(host->c_str(), &st) != 0) return std::nullopt;
  return host_id_of(st);
}

Status remove(std::string_view dos_path) {
  std::optional<std::string> host = resolve(dos_path);
  if (!host) return fail_with_code(-1);
  // Files only, as DOS deletes them: an empty directory is not removed.
  if (::unlink(host->c_str()) != 0) return fail_with_errno(errno);
  note_removed(*host);
  return {};
}

Status make_directory(std::string_view dos_path) {
  std::optional<std::string> host = resolve(dos_path);
  if (!host) return fail_with_code(-1);
  if (::mkdir(host->c_str(), 0777) != 0) {
    const int err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return fail_with_errno(err);
  }
  note_created(*host);
  return {};
}

Status rename(std::string_view from, std::string_view to) {
  std::optional<std::string> from_host = resolve(from);
  std::optional<std::string> to_host = resolve(to);
  if (!from_host || !to_host) return fail_with_code(-1);
  if (::rename(from_host->c_str(), to_host->c_str()) != 0) return fail_with_errno(errno);
  note_renamed(*from_host, *to_host);
  return {};
}

}  // namespace vlm::dos
