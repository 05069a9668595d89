#pragma once
// The CD-ROM images the image drives read, indexed once and kept while the
// image file is unchanged. The drive table is rebuilt at every wait for a
// key; the indexes outlive it, so a scan and the conversion after it read
// an image's tree once.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/image/iso_image.h"

namespace vlm::dos::detail {

class ImageCache {
 public:
  // The index of the image at a host path (links followed): the one held
  // while that file is unchanged, else a new one. Nothing when it is no
  // sound image; `error` and `error_number` say why.
  std::shared_ptr<IsoImage> get(const std::string& host_path, IsoImage::OpenError& error,
                                int& error_number);
  // Whether the file at a host path is known or seen to be no sound image,
  // without reading its tree: an image indexed before answers from its
  // index; any other file from its volume descriptor.
  bool known_bad(const std::string& host_path);

  // See keep_contents_of().
  void keep_contents_of(std::string_view file_name, const std::vector<std::string>& dos_paths);
  // Passes over images made since start-up, and the bytes they read.
  std::size_t passes() const;
  std::uint64_t bytes_read() const;

 private:
  IsoImage::Wanted wanted() const;

  struct Held {
    std::string host_path;
    std::shared_ptr<IsoImage> image;  // empty for a file that is no sound image
    FileIdentity identity;
    IsoImage::OpenError error = IsoImage::OpenError::none;
  };
  // The images held, the one used last first. Two are enough for a CD-ROM
  // drive and one more drive; more would hold memory for nothing.
  static constexpr std::size_t capacity = 2;
  std::vector<Held> held_;
  std::size_t passes_gone_ = 0;  // of images no longer held
  std::uint64_t bytes_gone_ = 0;
  std::string kept_name_;                // upper-cased
  std::vector<std::string> kept_paths_;  // upper-cased, "/"-separated, sorted
};

}  // namespace vlm::dos::detail
