/*
 * Collects writes in a temporary file and moves it over the target on commit, or writes the target
 * directly when the fallback is taken. pending_ marks a temporary file this object must still
 * remove; in_place_ makes commit skip the rename. Callers check is_open, write through file(),
 * then commit.
 */
#include "settings/replacing_file.h"

#include <utility>

#include "dos/drive_info.h"

namespace vlm {

namespace {

// The file a path leads to, its symbolic links followed.
std::string link_target(std::string path) {
  if (auto target = dos::drive_root_target(path); target && !target->host_path.empty()) {
    return target->host_path;
  }
  return path;
}

}  // namespace

ReplacingFile::ReplacingFile(std::string path, bool in_place_fallback)
    : path_(link_target(std::move(path))) {
  // path_ already has its links followed, so the temporary file is made beside the real target.
  file_ = dos::create_beside(path_, temp_path_);
  pending_ = file_.is_open();
  open_in_place_if(in_place_fallback);
}

ReplacingFile::ReplacingFile(std::string path, std::string temp_path, bool in_place_fallback)
    : path_(link_target(std::move(path))), temp_path_(std::move(temp_path)) {
  file_ = dos::open(temp_path_, dos::Mode::write);
  pending_ = file_.is_open();
  open_in_place_if(in_place_fallback);
}

void ReplacingFile::open_in_place_if(bool in_place_fallback) {
  if (pending_ || !in_place_fallback) return;
  in_place_ = true;
  file_ = dos::open(path_, dos::Mode::write);
}

ReplacingFile::~ReplacingFile() {
  if (pending_) discard();
}

ReplacingFile::Commit ReplacingFile::commit() {
  if (!file_.close()) {
    if (pending_) discard();
    return Commit::write_failed;
  }
  if (in_place_) return Commit::done;
  // pending_ stays true here, so the destructor removes the temporary file unless the caller calls
  // keep().
  if (!dos::rename(temp_path_, path_)) return Commit::rename_failed;
  pending_ = false;
  return Commit::done;
}

void ReplacingFile::discard() {
  file_.close();
  if (pending_) dos::remove(temp_path_);
  pending_ = false;
}

}  // namespace vlm
