#pragma once
// Byte-exact files on DOS paths: open, length, remove and rename. Each call
// that writes gives back a Status that says why it failed; device errors go
// to the critical-error hook as well (errors.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/identity.h"
#include "dos/reasons.h"
#include "dos/result.h"
#include "dos/status.h"

namespace vlm::dos {

enum class Mode {
  read,        // "rb": regular files only, never blocks
  write,       // "wb": create or replace
  append,      // "a+b": append, created when missing
  overwrite,   // for writing, created when missing but not emptied, so that
               // it can be locked before truncate(0) empties it
  create_new,  // for writing, only when nothing has the name yet
};

// Which host file an open file or a path is: equal for the same file
// however it is reached.
using HostFileId = HostId;

class File;
namespace detail {
File open_host_file(std::string host_path, Mode mode);
// A file opened for reading that holds `bytes` (a file of a drive that is
// not a host folder).
File open_bytes(std::string_view bytes);
// A file opened for reading whose every read fails as a device error.
File open_unreadable();
// The bytes of a file of a drive that is not a host folder, given piece by
// piece at any offset, so that a large one is never held whole.
class PositionedBytes {
 public:
  virtual ~PositionedBytes() = default;
  virtual std::int64_t length() const = 0;
  // Reads up to n bytes from `offset` on: the count read (fewer only at the
  // end), or -1 with the host's error number in `error`.
  virtual std::int64_t read_at(std::int64_t offset, void* buffer, std::size_t n, int& error) = 0;
};
// A file opened for reading whose bytes come from `bytes`.
File open_positioned(std::unique_ptr<PositionedBytes> bytes);
// A descriptor opened for reading on a regular file, as a File (which then
// closes it); `length` is the file's length at the open, so that its end
// needs no read of its own (-1 when unknown).
File adopt_read_descriptor(int fd, std::string host_path, std::int64_t length = -1);
// A file that did not open, with the failure recorded last as its reason.
File failed_open();
}  // namespace detail

// An open file; closes itself when destroyed. Move-only.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool is_open() const { return stream_ != nullptr || fd_ >= 0; }
  explicit operator bool() const { return is_open(); }

  // Reads one piece of a line, as fgets with a buffer of max_chars + 1 does:
  // at most max_chars bytes, ending after the first LF if one comes sooner.
  // `out` is replaced. Returns false at end of file with nothing read, or on
  // a read error (then failed() is true). NUL bytes are kept.
  bool read_line(std::string& out, std::size_t max_chars);
  // Reads up to n bytes; returns the count read (less at end of file or error).
  std::size_t read(void* buffer, std::size_t n);
  // Reads up to n bytes from `offset` on, leaving the position where reads
  // and writes go as it is (bytes still buffered for writing go out first);
  // returns the count read, less at end of file or on an error. The file must
  // be open for reading: read or append.
  std::size_t read_at(std::int64_t offset, void* buffer, std::size_t n);
  // Writes all bytes; fails when not all of them went out.
  Status write(std::string_view bytes);
  // Length of the file in bytes, -1 on failure.
  std::int64_t length();
  // Takes an exclusive lock on the file without waiting (flock); fails
  // (EWOULDBLOCK) when another open of the file holds one. Released when the
  // file is closed.
  Status try_lock();
  // Cuts the file to `length` bytes; bytes still buffered are dropped.
  Status truncate(std::int64_t length);
  // What close() checks, with the file kept open (so that it can still be
  // truncated): buffered bytes go to the host, and a file that lost its last
  // name (its folder removed under it) keeps nothing. Fails when anything
  // written did not reach the file, with the first reason met; an injected
  // close failure strikes here.
  Status settle();
  // Takes the disk space for the file's first `end` bytes now, its length
  // unchanged, so that writes within them cannot find the disk full. Fails
  // when the space is not there; done where the host cannot take space
  // ahead (nothing is then promised).
  Status reserve(std::int64_t end);
  // How many bytes from the start reserve() has taken so far.
  std::int64_t reserved() const { return reserved_; }
  // Gives back the space reserved past the file's length.
  void release_reserve();
  // Settles the file and asks the host to put it on the disk itself (fsync),
  // so that neither a crash nor a power cut can lose what was written.
  Status sync();
  // Settles and closes; fails when anything written did not reach the file
  // (this or an earlier write failed). Closing a closed file is done.
  Status close();
  std::optional<HostFileId> identity() const;
  // The host file it was opened as; empty for a file of a drive that is not
  // a host folder.
  const std::string& host_path() const { return host_path_; }
  // Any read or write error so far.
  bool failed() const { return failed_; }
  // Why the first write, flush or close that lost bytes failed.
  const Failure& write_failure() const { return write_failure_; }
  // Why the first read that failed did.
  const Failure& read_failure() const { return read_failure_; }
  // Why a file that is not open did not open.
  const Failure& open_failure() const { return open_failure_; }

 private:
  friend File detail::open_host_file(std::string host_path, Mode mode);
  friend File detail::open_bytes(std::string_view bytes);
  friend File detail::open_unreadable();
  friend File detail::open_positioned(std::unique_ptr<detail::PositionedBytes> bytes);
  friend File detail::adopt_read_descriptor(int fd, std::string host_path, std::int64_t length);
  friend File detail::failed_open();
  // Refills the read-ahead: 1 when bytes came, 0 at end of file, -1 on a
  // read error (reported).
  int fill_ahead();
  // A read that an injected fault or an unreadable file fails (reported);
  // the file is then failed().
  bool read_refused();
  // Reads on from where sequential reads are, as read(2) does: the count,
  // 0 at the end, -1 with errno set.
  long read_on(char* to, std::size_t n);
  // Marks the file as having lost bytes written to it, for `why` unless an
  // earlier loss said why first; gives back that first reason.
  Status lose_writes(const Failure& why);
  // Marks the file as failed for a read, keeping `why` unless an earlier
  // read failed first.
  void lose_reads(const Failure& why);
  // Why a write to a file that is not open fails.
  Status not_open() const;
  // Done, or the first reason bytes written were lost.
  Status written() const;
  // The host descriptor, of the stream or held alone.
  int descriptor() const;

  std::FILE* stream_ = nullptr;
  // A host file opened for reading only needs no stream: its reads go
  // straight from the descriptor into the read-ahead below, so it is held
  // alone (stream_ is then null).
  int fd_ = -1;
  std::string host_path_;
  bool failed_ = false;
  bool write_failed_ = false;  // a write, flush or close lost bytes
  Failure write_failure_;      // why, when it did
  bool read_failed_ = false;   // a read failed
  Failure read_failure_;       // why the first did
  bool writable_ = false;      // opened for writing or appending
  bool unreadable_ = false;    // every read fails (open_unreadable)
  bool settled_ = false;       // settle() ran and nothing was written since
  bool wrote_ = false;         // write() was called since the open
  std::int64_t reserved_ = 0;  // bytes from the start whose space reserve() took
  // A file opened for reading only is read in blocks, and read_line scans
  // them; ahead_[ahead_pos_, ahead_end_) is what has not been handed out.
  std::vector<char> ahead_;
  std::size_t ahead_pos_ = 0;
  std::size_t ahead_end_ = 0;
  // Bytes of a file opened for reading only that are still to come, when
  // its length was known at the open (-1 otherwise).
  std::int64_t unread_ = -1;
  // A file opened for writing keeps its stream's buffer here, as the C
  // library would give it only a few kilobytes of its own.
  std::unique_ptr<char[]> write_buffer_;
  Failure open_failure_;
  // A file of open_positioned(), and where its sequential reads are.
  std::unique_ptr<detail::PositionedBytes> positioned_;
  std::int64_t positioned_at_ = 0;
};

// Opens a DOS path; the result is not open on failure, and says why
// (open_failure()).
File open(std::string_view dos_path, Mode mode);
// The length of a file exactly when open(dos_path, Mode::read) would succeed,
// for callers that would only take the length and close it again: the same
// resolution, failures, codes and hook, and it counts as an open for injected
// faults. It looks at the file without opening it, so a device or FIFO is
// never touched.
Result<std::int64_t> regular_file_length(std::string_view dos_path);
// A new file beside `dos_path`, with a name of its own that no other file,
// process or call has (created exclusively); `temp_path` gets its path. The
// name is no 8.3 name, so directory searches do not show it. It is locked
// for as long as it is open, so one whose lock is free was left by a
// writer that is gone (see remove_leftover_temporaries).
File create_beside(std::string_view dos_path, std::string& temp_path);
// Whether a host file name has the form create_beside gives its files.
bool is_temporary_name(std::string_view name);
// The host file a DOS path names, links followed; nothing when it names none.
std::optional<HostFileId> file_identity(std::string_view dos_path);
Status remove(std::string_view dos_path);
// Creates the directory a DOS path names, its parent already there (as DOS
// makes one); done as well when a directory has the name already.
Status make_directory(std::string_view dos_path);
// Renames, replacing an existing target atomically where the host allows.
Status rename(std::string_view from, std::string_view to);

}  // namespace vlm::dos
