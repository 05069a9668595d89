#pragma once
// The CD-ROM images the image drives read, opened once and kept while the
// image file is unchanged. The drive table is rebuilt at every wait for a
// key; the open images outlive it, so a scan and the conversion after it
// share the directories and description files already read.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/image/image_index.h"
#include "dos/image/image_open.h"

namespace vlm::dos::detail {

class ImageCache {
 public:
  // The image at a host path (links followed): the one held while that
  // file is unchanged, else a newly opened one. Nothing when it is no sound
  // image; `error` and `error_number` say why.
  std::shared_ptr<ImageIndex> get(const std::string& host_path, ImageError& error, int& error_number);
  // Why the file at a host path is no usable image ("" when it is one, or
  // when nothing is there): an image held answers at once; any other file
  // is opened to tell.
  std::string problem(const std::string& host_path);

  // See keep_contents_of().
  void keep_contents_of(std::string_view file_name, const std::vector<std::string>& dos_paths);
  // Images opened since start-up, and the bytes read from images.
  std::size_t opens() const { return opens_; }
  std::uint64_t bytes_read() const;

 private:
  ImageIndex::Wanted wanted() const;
  void let_go(std::size_t at);

  struct Held {
    std::string host_path;
    std::shared_ptr<ImageIndex> image;  // empty for a file that is no sound image
    FileIdentity identity;
    ImageError error = ImageError::none;
    int error_number = 0;
  };
  // The images held, the one used last first. Two are enough for a CD-ROM
  // drive and one more drive; more would hold memory for nothing.
  static constexpr std::size_t capacity = 2;
  std::vector<Held> held_;
  std::size_t opens_ = 0;
  std::uint64_t bytes_gone_ = 0;         // read from images no longer held
  std::string kept_name_;                // upper-cased
  std::vector<std::string> kept_paths_;  // upper-cased, "/"-separated, sorted
};

}  // namespace vlm::dos::detail
