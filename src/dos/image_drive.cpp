// A CD-ROM image as a drive. Images are not read yet: the drive is known by
// its kind and source, and every path on it fails as a path without a drive.
#include "dos/image_drive.h"

#include <utility>

#include "dos/failure.h"

namespace vlm::dos::detail {
namespace {

class ImageDrive final : public Drive {
 public:
  explicit ImageDrive(std::string image_path) : image_(std::move(image_path)) {}

  DriveKind kind() const override { return DriveKind::image; }
  const std::string& source() const override { return image_; }

  bool host_location(std::string_view, HostSplit&) override { return false; }

  bool list(std::string_view, std::string_view, std::uint8_t, std::vector<FindEntry>&) override {
    fail_with_code(-1);
    return false;
  }

  File open_read(std::string_view) override {
    fail_with_code(-1);
    return File();
  }

  std::optional<std::int64_t> file_length(std::string_view) override {
    fail_with_code(-1);
    return std::nullopt;
  }

  std::optional<DirIdentity> directory_identity(std::string_view) override { return std::nullopt; }

 private:
  std::string image_;
};

}  // namespace

std::unique_ptr<Drive> make_image_drive(std::string image_path) {
  return std::make_unique<ImageDrive>(std::move(image_path));
}

}  // namespace vlm::dos::detail
