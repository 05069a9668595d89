#pragma once
// A file written beside the one it replaces and renamed over it only when
// whole, so a full disk, a crash or a termination signal on the way leaves
// the older file as it was. A file that is a symbolic link stays one: the
// file it leads to is the one replaced.
#include <string>

#include "dos/files.h"

namespace vlm {

class ReplacingFile {
 public:
  enum class Commit { done, write_failed, rename_failed };

  // Writes a temporary file of its own beside `path`, so that two saves at
  // once each replace the file whole. When that is refused and
  // `in_place_fallback` is set, `path` itself is opened instead and written
  // in place.
  ReplacingFile(std::string path, bool in_place_fallback);
  // The same with the temporary file named `temp_path`, which another job
  // may want as well: it is locked before it is emptied, and not open when
  // another job holds it.
  ReplacingFile(std::string path, std::string temp_path, bool in_place_fallback);
  // A temporary file that was neither committed nor kept is removed.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  bool is_open() const { return file_.is_open(); }
  const std::string& temp_path() const { return temp_path_; }
  // The file it takes the place of, its links followed.
  const std::string& target_path() const { return path_; }
  bool in_place() const { return in_place_; }
  dos::File& file() { return file_; }

  // Closes the file and renames it over the old one. After a failed write
  // the temporary file is gone; after a failed rename it is still there, for
  // the caller to keep() or discard().
  Commit commit();
  // Closes and removes the temporary file.
  void discard();
  // Leaves the temporary file where it is.
  void keep() { pending_ = false; }

 private:
  std::string path_;
  std::string temp_path_;
  dos::File file_;
  bool in_place_ = false;
  bool pending_ = false;  // a temporary file exists that nobody took over

  void open_in_place_if(bool in_place_fallback);
};

}  // namespace vlm
