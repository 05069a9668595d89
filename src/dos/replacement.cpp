#include "dos/replacement.h"

#include <utility>

#include "dos/drive_info.h"

namespace vlm::dos {

namespace {

// The file a path leads to, its symbolic links followed.
std::string link_target(std::string path) {
  if (auto target = drive_root_target(path); target && !target->host_path.empty()) {
    return target->host_path;
  }
  return path;
}

// A file another job may be writing too (a fixed temporary name, or the
// file itself written in place): opened without emptying it, locked without
// waiting, and emptied only then; not open when another job holds it.
File open_locked_emptied(const std::string& path, Failure& why) {
  File f = open(path, Mode::overwrite);
  if (!f) why = f.open_failure();
  Status ready = f ? f.try_lock() : Status();
  if (ready) ready = f ? f.truncate(0) : Status();
  if (!ready) {
    why = ready.failure();
    f = File();
  }
  return f;
}

}  // namespace

Replacement::Replacement(std::string dos_path, bool in_place_fallback)
    : path_(link_target(std::move(dos_path))) {
  file_ = create_beside(path_, temp_path_);
  pending_ = file_.is_open();
  if (!pending_) failure_ = file_.open_failure();
  open_in_place_if(in_place_fallback);
}

Replacement::Replacement(std::string dos_path, std::string temp_path, bool in_place_fallback)
    : path_(link_target(std::move(dos_path))), temp_path_(std::move(temp_path)) {
  file_ = open_locked_emptied(temp_path_, failure_);
  pending_ = file_.is_open();
  open_in_place_if(in_place_fallback);
}

void Replacement::open_in_place_if(bool in_place_fallback) {
  if (pending_ || !in_place_fallback) return;
  in_place_ = true;
  file_ = open_locked_emptied(path_, failure_);
}

Replacement::~Replacement() {
  if (pending_) roll_back();
}

Replacement::Commit Replacement::commit() {
  // Renamed while still open and locked, so no sweep for leftovers takes
  // it for one.
  if (const Status settled = file_.settle(); !settled) {
    failure_ = settled.failure();
    if (pending_) roll_back();
    file_.close();
    return Commit::write_failed;
  }
  if (const Status renamed = in_place_ ? Status() : rename(temp_path_, path_); !renamed) {
    failure_ = renamed.failure();
    file_.close();
    return Commit::rename_failed;
  }
  pending_ = false;
  // Everything written has reached the file already; what close could
  // still report changes nothing of the file now in place.
  file_.close();
  return Commit::done;
}

void Replacement::roll_back() {
  file_.close();
  if (pending_) remove(temp_path_);
  pending_ = false;
}

}  // namespace vlm::dos
