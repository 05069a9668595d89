#pragma once
// The safe outputs: files that take what a run writes whole or not at all.
// Each is an object that is either committed or rolled back, and rolled
// back by its destructor unless it was committed (or, for a replacement,
// kept), so an error return or an exception on the way (a termination
// signal unwinding) leaves the older files as they were.
//
// A Replacement is a file written beside the one it replaces and renamed
// over it only when whole. A file that is a symbolic link stays one: the
// file it leads to is the one replaced. AppendSet (append_set.h) is the
// other kind: appends to files that stay in place.
#include <string>

#include "dos/files.h"

namespace vlm::dos {

class Replacement {
 public:
  enum class Commit { done, write_failed, rename_failed };

  // Writes a temporary file of its own beside `dos_path` (create_beside),
  // so that two saves at once each replace the file whole. When that is
  // refused and `in_place_fallback` is set, the file itself is opened
  // instead and written in place.
  Replacement(std::string dos_path, bool in_place_fallback);
  // The same with the temporary file named `temp_path`, which another job
  // may want as well: it is locked before it is emptied, and not open when
  // another job holds it.
  Replacement(std::string dos_path, std::string temp_path, bool in_place_fallback);
  // Rolls back unless committed or kept.
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  bool is_open() const { return file_.is_open(); }
  const std::string& temp_path() const { return temp_path_; }
  // The file it takes the place of, its links followed.
  const std::string& target_path() const { return path_; }
  bool in_place() const { return in_place_; }
  File& file() { return file_; }
  // Why it did not open, or why the commit failed.
  const Failure& failure() const { return failure_; }

  // Settles the file and renames it over the old one, then closes it.
  // After a failed write the temporary file is gone; after a failed rename
  // it is still there, for the caller to keep() or roll back.
  Commit commit();
  // Closes and removes the temporary file; the old file stays as it was.
  // A file written in place keeps what it took.
  void roll_back();
  // Leaves the temporary file where it is.
  void keep() { pending_ = false; }

 private:
  std::string path_;
  std::string temp_path_;
  File file_;
  bool in_place_ = false;
  bool pending_ = false;  // a temporary file exists that nobody took over
  Failure failure_;

  void open_in_place_if(bool in_place_fallback);
};

}  // namespace vlm::dos
