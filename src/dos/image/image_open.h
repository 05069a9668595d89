#pragma once
// Opening a CD-ROM image of any form the image drive reads, recognised by
// its content: a plain ISO 9660 image, a raw-sector image (MODE1/2352 or
// MODE2/2352 form 1, a lone .bin or .img), or a CUE sheet, a cdrdao TOC file
// or an NRG image through libcdio, on a disc of several tracks the first
// data track.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "dos/image/image_index.h"
#include "dos/reasons.h"

namespace vlm::dos {

// The reason an image cannot be used, as the command line, the shelf report
// and the status line say it (reason_text()); `error_number` is the host's
// errno for `unreadable`.
std::string image_reason(ImageError error, int error_number);

struct ImageOptions {
  ImageIndex::Wanted wanted;
  // Bytes of kept contents held at most.
  std::size_t content_cap = std::size_t{4} << 20;
  // A file larger than this is never read into memory: its read fails.
  std::size_t file_limit = std::size_t{16} << 20;
  // A directory whose records take more than this has a damaged length.
  std::size_t directory_limit = std::size_t{64} << 20;
  // Bytes of directories held at most (the newest is held whatever its size).
  std::size_t directory_cap = std::size_t{1536} << 10;
};

// The image at a host path (links followed); nothing on failure, with the
// reason in `error` (and errno in `error_number` for `unreadable`).
std::unique_ptr<ImageIndex> open_image(const std::string& host_path, ImageOptions options, ImageError& error,
                                       int& error_number);

}  // namespace vlm::dos
