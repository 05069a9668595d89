#pragma once
// A directory of a drive held open. The files of one directory are looked
// up, measured and opened relative to it, and its subdirectories are opened
// from it, so a scan or a conversion never walks a path from the drive root
// per file or per directory. Each drive kind holds its directories its own
// way (a descriptor for a folder drive).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/files.h"
#include "dos/identity.h"

namespace vlm::dos {

namespace detail {
class DirectoryNode;
}  // namespace detail

// An entry as the walk of a tree sees it.
struct WalkEntry {
  std::string name;  // as DOS shows it: upper-cased, "." and ".." included
  bool directory = false;
  std::uint8_t drive_note = 0;  // the drive's own: what it listed, how to enter it
  std::string host;  // how the drive names it (for entering)
};

struct WalkListing {
  // What a search for "*." with directories returns, in its order: ".",
  // "..", then subdirectories and files without extension.
  std::vector<WalkEntry> entries;
  // Names that search would have returned but for being links that lead out
  // of the drive, in byte order.
  std::vector<std::string> outside;
  // Only when `want_unopenable` is set: the subdirectories left out because
  // a DOS program could not open them by their names (not 8.3, a device
  // name), as the drive names them, in byte order. Finding them takes a look
  // at every name, so a walk asks only when someone will read them.
  bool want_unopenable = false;
  std::vector<std::string> unopenable;
  // Every name read on the way is kept for the lookups of files that follow
  // (file_length(), open_read()), so they need no listing of their own: for
  // a walk that converts each directory as it lists it.
  bool keep_names = false;
};

class Directory {
 public:
  Directory();
  ~Directory();
  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  // The directory a DOS path on a drive names ("D:", "D:\GAMES"); not open
  // when the path names no drive, or nothing there that is a directory.
  static Directory open(std::string_view dos_path);
  bool is_open() const { return node_ != nullptr; }
  explicit operator bool() const { return is_open(); }

  // The entries for a walk; false (reported) when the directory cannot be
  // read. Where `also_find` names a file, where it lies is noted on the way,
  // so that file_length() and open_read() of it need no listing of their own.
  bool list_for_walk(WalkListing& out, std::string_view also_find = {});
  // The names of the files a search for "*.*" without attributes returns
  // here (regular files, hidden ones left out, as DOS shows them, in byte
  // order), told from the directory's own listing, so no file is looked at
  // on its own unless its kind is not known from it; false (reported) when
  // the directory cannot be read.
  bool list_files(std::vector<std::string>& out);
  // The subdirectory an entry of list_for_walk() names; not open on failure.
  Directory enter(const WalkEntry& entry);
  // The directory below this one that a relative path (components without
  // "." or "..") names, as open() of the whole path finds it; not open when
  // there is none.
  Directory open_below(std::string_view relative);
  // Which directory this is, links followed.
  std::optional<DirIdentity> identity();
  // Whether enter() reached it as a child of the directory it was entered
  // from on the host: by its own name, no link and no mount point on the
  // way. Such a directory is no other that a walk is inside, unless a
  // directory on the way down was reached otherwise (the host's directories
  // form a tree).
  bool entered_as_child() const;

  // For one plain name in the directory, what regular_file_length() and
  // open(Mode::read) give for its path: the same matching, failures and
  // codes, and each counts as an open for injected faults. A name that a
  // DOS program could not open as a file (not 8.3, a device name) is not
  // there.
  Result<std::int64_t> file_length(std::string_view name);
  File open_read(std::string_view name);

  // Why the directory did not open, or why its last list_for_walk() failed.
  const Failure& failure() const { return failure_; }

 private:
  explicit Directory(std::unique_ptr<detail::DirectoryNode> node);
  // A directory that is not open, for the failure recorded last.
  static Directory failed();
  std::unique_ptr<detail::DirectoryNode> node_;
  Failure failure_;
};

}  // namespace vlm::dos
