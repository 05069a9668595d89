#include "settings/replacing_file.h"

#include <utility>

namespace vlm {

ReplacingFile::ReplacingFile(std::string path, std::string temp_path, bool in_place_fallback)
    : path_(std::move(path)), temp_path_(std::move(temp_path)) {
  file_ = dos::open(temp_path_, dos::Mode::write);
  pending_ = file_.is_open();
  if (!pending_ && in_place_fallback) {
    in_place_ = true;
    file_ = dos::open(path_, dos::Mode::write);
  }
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
