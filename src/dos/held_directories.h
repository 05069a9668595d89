#pragma once
// Directories of one drive held open along the path asked for last, so that
// paths asked for in the order of a tree walk it down once: each is opened
// from the nearest directory on its way that the one before left held.
#include <string>
#include <string_view>
#include <vector>

#include "dos/directory.h"

namespace vlm::dos {

class HeldDirectories {
 public:
  // `drive` is the drive's path ("D:", or a directory on it the relative
  // paths are below).
  explicit HeldDirectories(std::string drive) : drive_(std::move(drive)) {}

  // The directory `relative` names below the drive, held until the next
  // call; nullptr when there is none. A path that is not plain components
  // (empty, ".", "..") is opened whole by `full_path`, as Directory::open()
  // opens it.
  Directory* open(std::string_view relative, const std::string& full_path);

 private:
  struct Level {
    std::string component;
    Directory dir;
  };
  std::string drive_;
  // The drive's directory, then one per component of the path asked last.
  std::vector<Level> held_;
  Directory single_;  // a path that is not plain components
  std::vector<std::string_view> parts_;  // of the path asked for, within one call
};

}  // namespace vlm::dos
