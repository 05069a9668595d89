#pragma once
// The DOS view of the host's files: DOS paths ("D:\GAMES\FILES.BBS") resolved
// through the drive table in the home directory, case-insensitive matching,
// byte-exact files, and DOS-style directory search.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::dos {

// Root for relative paths and for the drive table "drives/". Must be set
// before any other call (the entry point sets it to home_path).
void set_home(const std::string& host_dir);
const std::string& home();

// Host location of a DOS path, or nothing when it cannot name one (a drive
// without an entry, an empty path). Components that match nothing are kept
// as written, so the result can name a file still to be created.
std::optional<std::string> resolve(std::string_view dos_path);

// Forget every cached directory listing (done at every wait for a key).
void drop_listing_cache();

enum class Mode {
  read,    // "rb": regular files only, never blocks
  write,   // "wb": create or replace
  append,  // "a+b": append, created when missing
};

// An open file; closes itself when destroyed. Move-only.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool is_open() const { return stream_ != nullptr; }
  explicit operator bool() const { return is_open(); }

  // Reads one piece of a line, as fgets with a buffer of max_chars + 1 does:
  // at most max_chars bytes, ending after the first LF if one comes sooner.
  // `out` is replaced. Returns false at end of file with nothing read, or on
  // a read error (then failed() is true). NUL bytes are kept.
  bool read_line(std::string& out, std::size_t max_chars);
  // Reads up to n bytes; returns the count read (less at end of file or error).
  std::size_t read(void* buffer, std::size_t n);
  // Writes all bytes; false when not all of them went out.
  bool write(std::string_view bytes);
  // Length of the file in bytes, -1 on failure.
  std::int64_t length();
  // Flushes and closes; false when anything written did not reach the file
  // (this or an earlier write failed). Closing a closed file returns true.
  bool close();
  // Any read or write error so far.
  bool failed() const { return failed_; }

 private:
  friend File open(std::string_view dos_path, Mode mode);
  // Refills the read-ahead: 1 when bytes came, 0 at end of file, -1 on a
  // read error (reported).
  int fill_ahead();

  std::FILE* stream_ = nullptr;
  std::string host_path_;
  bool failed_ = false;
  bool write_failed_ = false;  // a write, flush or close lost bytes
  bool writable_ = false;      // opened for writing or appending
  // A file opened for reading only is read in blocks, and read_line scans
  // them; ahead_[ahead_pos_, ahead_end_) is what has not been handed out.
  std::vector<char> ahead_;
  std::size_t ahead_pos_ = 0;
  std::size_t ahead_end_ = 0;
};

// Opens a DOS path; the result is not open on failure (see last_error()).
File open(std::string_view dos_path, Mode mode);
// The length of a file exactly when open(dos_path, Mode::read) would succeed,
// for callers that would only take the length and close it again: the same
// resolution, failures, codes and hook, and it counts as an open for injected
// faults. It looks at the file without opening it, so a device or FIFO is
// never touched.
std::optional<std::int64_t> regular_file_length(std::string_view dos_path);
bool remove(std::string_view dos_path);
// Renames, replacing an existing target atomically where the host allows.
bool rename(std::string_view from, std::string_view to);

// DOS attribute bits as the directory search uses them.
constexpr std::uint8_t attr_read_only = 0x01;
constexpr std::uint8_t attr_hidden = 0x02;
constexpr std::uint8_t attr_system = 0x04;
constexpr std::uint8_t attr_directory = 0x10;
constexpr std::uint8_t attr_archive = 0x20;

struct FindEntry {
  std::string name;  // upper-cased 8.3 name as DOS shows it
  std::uint8_t attributes = 0;
  std::int64_t size = 0;
  // The host file the entry reaches, links followed (0 for "." and ".."):
  // entries reaching the same directory have the same pair.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// One directory search (find first / find next). Each level of a recursive
// walk holds its own Search; searches never disturb each other.
class Search {
 public:
  // Pattern is a DOS path whose last component may hold * and ?, e.g.
  // "D:\GAMES\*." (names without extension). With attr_directory in
  // `attributes`, directories are returned as well as ordinary files;
  // hidden and system entries only when asked for. "." and ".." come
  // first, then names in byte order. Returns false when nothing matches.
  bool first(std::string_view pattern, std::uint8_t attributes, FindEntry& out);
  bool next(FindEntry& out);

 private:
  std::vector<FindEntry> entries_;
  std::size_t position_ = 0;
};

// DOS-style code of the last failed operation (critical-error codes: 0 write
// protected, 2 not ready, 12 general failure), -1 when it was no device error.
int last_error();
// Called with the DOS-style code whenever a device error occurs.
void set_critical_error_hook(std::function<void(int code)> hook);

// Fault injection for tests: counts start when set; 0 means "never".
struct Faults {
  int fail_open_at = 0;      // the Nth open fails
  int fail_read_at = 0;      // the Nth read call fails
  int fail_write_at = 0;     // the Nth write call fails
  long write_limit = -1;     // total bytes writable before writes fail (-1 none)
  int error_code = 12;       // DOS-style code reported for injected faults
};
void inject_faults(const Faults& faults);
void clear_faults();

}  // namespace vlm::dos
