#pragma once
// Why an operation of the DOS layer failed, kept with its result, and the
// one wording of those reasons that the command line and the shelf show.
// The screens show only the DOS-style code, as DOS did.
#include <cstdint>
#include <string>

namespace vlm::dos {

// Why a CD-ROM image cannot be used, where no errno alone says it.
enum class ImageError : std::uint8_t {
  none,
  unreadable,      // the host file could not be opened or is not a regular file (errno says why)
  not_cd_image,    // no ISO 9660 volume found in any form tried
  cut_short,       // the volume's stated size passes the file's end
  damaged,         // a volume whose root directory cannot be read
  bin_missing,     // a CUE sheet naming a BIN that does not exist
  bin_unreadable,  // a CUE sheet naming a BIN that cannot be read
  audio_only,      // a disc without a data track
};

struct Failure {
  // The DOS-style code the screens show (critical-error codes: 0 write
  // protected, 2 not ready, 12 general failure), -1 when it was no device
  // error.
  int code = -1;
  // The host's errno, 0 when the host was not asked or said nothing (a name
  // not found in a listing).
  int host_errno = 0;
  ImageError image = ImageError::none;
};

// The reason in words, as the host would say it: "no such file or
// directory", "permission denied", "not a directory", or an image's reason
// ("not a CD image", "image cut short", ...).
std::string reason_text(const Failure& failure);
// Whether the failure says that nothing is there by the name, rather than
// something there that cannot be read.
bool is_missing(const Failure& failure);
// "unreadable (permission denied)": something there that cannot be read.
std::string unreadable_text(const Failure& failure);

}  // namespace vlm::dos
