// The one wording of failure reasons, and which failures mean "not there".
#include "dos/reasons.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vlm::dos {
namespace {

TEST(Reasons, OneWordingForHostAndImageReasons) {
  struct Case {
    Failure failure;
    std::string text;
    bool missing;
  };
  const Case cases[] = {
      {{-1, ENOENT}, "no such file or directory", true},
      // A name no listing holds: the host was never asked.
      {{-1, 0}, "no such file or directory", true},
      {{-1, ENOTDIR}, "not a directory", true},
      {{-1, EACCES}, "permission denied", false},
      {{-1, EPERM}, "permission denied", false},
      // Confinement's answer for a link that leads out of the drive's root.
      {{-1, EXDEV}, "link out of drive", false},
      {{12, EIO}, "input/output error", false},
      {{2, ENOMEDIUM}, "no medium found", false},
      // What writes, new folders and renames meet.
      {{-1, ENOSPC}, "no space left on device", false},
      {{0, EROFS}, "read-only file system", false},
      {{-1, EDQUOT}, "disk quota exceeded", false},
      {{-1, EEXIST}, "file exists", false},
      {{-1, EISDIR}, "is a directory", false},
      // An injected device error carries its DOS code alone.
      {{12, 0}, "general failure", false},
      {{0, 0}, "write protected", false},
      {{-1, 0, ImageError::not_cd_image}, "not a CD image", false},
      {{-1, 0, ImageError::cut_short}, "image cut short", false},
      {{-1, 0, ImageError::bin_missing}, "CUE sheet names a missing BIN", false},
      {{-1, 0, ImageError::audio_only}, "audio-only disc", false},
      {{-1, EACCES, ImageError::unreadable}, "permission denied", false},
      {{-1, 0, ImageError::unreadable}, "input/output error", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(reason_text(c.failure), c.text);
    EXPECT_EQ(is_missing(c.failure), c.missing);
  }
  EXPECT_EQ(unreadable_text(Failure{-1, EACCES}), "unreadable (permission denied)");
}

}  // namespace
}  // namespace vlm::dos
