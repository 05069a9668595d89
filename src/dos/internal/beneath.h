#pragma once
// Opens that cannot leave a drive's root. The root is held open, and every
// path on the drive is opened from it (or from a directory opened from it):
// by openat2(2) with RESOLVE_BENEATH where the kernel has it, else by a walk
// one component at a time that follows no link by itself. A link the kernel
// refuses to follow beneath (an absolute one, or one whose ".." passes above
// where the open started) is read and followed by hand, against the real
// path of the root, so links that stay inside keep working. Whatever the
// timing of renames and links meanwhile, nothing outside the root is opened.
#include <string>
#include <string_view>
#include <vector>

#include "dos/internal/listing_cache.h"

namespace vlm::dos::detail {

enum class BeneathMode {
  kernel,  // openat2 with RESOLVE_BENEATH
  walk,    // one component at a time, links read and followed by hand
};

// The mode of this process: the kernel's where openat2 works, the walk where
// it is missing or refused. The environment variable VELMORA_TEST_WALK_BENEATH
// (any value) makes it the walk, for tests of that mode.
BeneathMode beneath_mode();
// For tests: the walk or the kernel from now on (the kernel's only where it works).
void force_beneath_mode(BeneathMode mode);
// For tests: the mode not known yet, as in a new process; the next use
// finds it again.
void forget_beneath_mode();

class DriveRoot {
 public:
  // Opens the root: the drive entry is followed wherever it leads.
  explicit DriveRoot(const std::string& root);

  bool is_open() const { return fd_.get() >= 0; }
  int fd() const { return fd_.get(); }

  // Opens `rel` ("/"-separated host names; empty for `at` itself) below
  // `at`, a directory opened beneath this root that its path `at_rel` below
  // the root names. `flags` are open(2)'s; O_CLOEXEC is added. -1 on
  // failure with errno set: EXDEV when the path leads out of the root.
  int open(int at, std::string_view at_rel, std::string_view rel, int flags) const;
  // Opens the directory `name` stands for right in `at` only where it is a
  // child of `at` on the host: not a link, nor a mount point. -1 (errno
  // set) otherwise, and wherever one open cannot tell that (the walk's
  // mode): the caller then opens it as open() does.
  int open_child_directory(int at, const std::string& name, int flags) const;

 private:
  int walk(int at, std::string_view at_rel, std::string_view rel, int flags) const;
  // Follows `pending` (components, the next one last) from the absolute
  // path `abs` by name alone while it lies outside the root; true once it
  // reaches the root itself, with `pending` holding the rest.
  bool back_into_root(std::vector<std::string>& abs, std::vector<std::string>& pending) const;
  // The components below the root of the directory `fd` is, asked of the
  // system (so a link on the way to it counts as its target); `named` when
  // the system cannot tell. False when it lies outside the root.
  bool position_of(int fd, std::string_view named, std::vector<std::string>& out) const;

  HeldDescriptor fd_;
  std::string real_;                 // the root's real path
  std::vector<std::string> real_parts_;  // its components
};

}  // namespace vlm::dos::detail
