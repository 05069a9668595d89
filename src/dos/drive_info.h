#pragma once
// Where a drive of the drive table really lies on the host, for showing to
// the operator: the entry's symbolic links followed to their end.
#include <optional>
#include <string>
#include <string_view>

#include "dos/reasons.h"

namespace vlm::dos {

struct DriveRoot {
  enum class Kind {
    directory,  // an existing directory
    image,      // a CD-ROM image file, read like a folder holding the disc
    bad_image,  // a plain file that is no usable CD-ROM image: it cannot be opened
    missing,    // nothing there, as under a link to a CD that is not mounted
    other,      // something that is neither (a plain file named as a host path)
  };
  Kind kind = Kind::directory;
  // Absolute host path with every symbolic link followed; for `missing`, the
  // place the last link points to.
  std::string host_path;
  // For `bad_image`, why it cannot be opened ("not a CD image", "image cut
  // short", ...).
  std::string reason;
};

// The final host location of a DOS path such as "D:" or "D:\GAMES": through
// the drive table for a drive letter, else as resolve() finds it. Nothing
// when the letter has no entry at all or the path names nothing.
std::optional<DriveRoot> drive_root_target(std::string_view dos_path);

// Whether the root of the drive of a DOS path ("D:") opens.
bool drive_usable(std::string_view dos_path);
// Why the drive of a DOS path cannot be used, in the words of
// reason_text(): its entry names nothing, or no directory, or an image that
// is no usable image, or a directory that cannot be read. Empty when the
// letter has no entry or none of these is so.
std::string drive_reason(std::string_view dos_path);

}  // namespace vlm::dos
