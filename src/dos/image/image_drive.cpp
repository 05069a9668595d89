// A CD-ROM image as a drive: the image's primary ISO 9660 tree in the same
// DOS view as a folder, read through an index the image cache keeps while
// the image file is unchanged. The drive takes its index at its first use
// and keeps that one until the drive table is rebuilt (the next wait for a
// key), so an image replaced by a rename during an operation is read to the
// end as it was, never mixed with its successor. Directory search and
// lengths come from the index; contents are checked against the image file,
// so one written to in place gives reads that fail.
#include "dos/image/image_drive.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "dos/internal/directory_node.h"
#include "dos/internal/failure.h"
#include "dos/files.h"
#include "dos/internal/host_names.h"
#include "dos/image/image_cache.h"
#include "dos/image/iso_image.h"
#include "dos/names.h"
#include "dos/internal/state.h"

namespace vlm::dos::detail {
namespace {

// Directory identities of an image keep clear of host inode numbers.
constexpr std::uint64_t image_inode_mark = std::uint64_t{1} << 63;

class ImageDrive final : public Drive {
 public:
  explicit ImageDrive(std::string image_path) : image_path_(std::move(image_path)) {}

  DriveKind kind() const override { return DriveKind::image; }
  const std::string& source() const override { return image_path_; }

  bool host_location(std::string_view, HostSplit&) override { return false; }

  bool list(std::string_view dir, std::string_view name_pattern, std::uint8_t attributes,
            std::vector<FindEntry>& out) override {
    IsoImage* image = index();
    IsoImage::Id at = IsoImage::none;
    if (image == nullptr || !walk(*image, dir, at) || !image->is_directory(at)) {
      fail_with_code(-1);
      return false;
    }
    const bool want_dirs = (attributes & attr_directory) != 0;
    const bool want_hidden = (attributes & attr_hidden) != 0;
    if (want_dirs) {
      for (std::string_view dots : {".", ".."}) {
        if (pattern_matches(name_pattern, dots)) out.push_back({std::string(dots), attr_directory, 0});
      }
    }
    // Children sort by upper-cased name, so names differing only in case sit
    // together: each is shown once, for the entry a path would reach (the
    // first exact one, as find() takes it: names equal once their versions
    // are gone can be exact twice).
    const std::span<const IsoImage::Id> children = image->children(at);
    std::string upper;
    for (std::size_t i = 0; i < children.size();) {
      upper = fold(image->name(children[i]));
      std::size_t pick = i;
      bool exact = false;
      std::size_t j = i;
      for (; j < children.size() && fold(image->name(children[j])) == upper; ++j) {
        if (!exact && image->name(children[j]) == upper) {
          pick = j;
          exact = true;
        }
      }
      const IsoImage::Id id = children[pick];
      i = j;
      if (upper.empty()) continue;
      const bool hidden = upper[0] == '.';
      const std::string_view dos_name = hidden ? std::string_view(upper).substr(1) : std::string_view(upper);
      if (hidden && !want_hidden) continue;
      if (!valid_dos_name(dos_name) || !pattern_matches(name_pattern, dos_name)) continue;
      const bool directory = image->is_directory(id);
      if (directory && !want_dirs) continue;
      // A CD-ROM is read-only, as a mounted one shows its files.
      std::uint8_t attrs = attr_read_only;
      if (directory) attrs |= attr_directory;
      if (hidden) attrs |= attr_hidden;
      out.push_back({upper, attrs, directory ? 0 : image->size(id), image->identity().device,
                     directory ? image_inode_mark | id : 0});
    }
    return true;
  }

  // A file whose contents cannot be had (the image was changed in place or
  // its pass failed) opens, and its first read fails as a device error: the
  // reader then knows it read nothing whole.
  File open_read(std::string_view path) override {
    IsoImage* image = nullptr;
    const IsoImage::Id id = file_at(path, image);
    if (id == IsoImage::none) return File();
    std::shared_ptr<const std::string> bytes = image->contents(id);
    return bytes ? open_bytes(*bytes) : open_unreadable();
  }

  std::optional<std::int64_t> file_length(std::string_view path) override {
    IsoImage* image = nullptr;
    const IsoImage::Id id = file_at(path, image);
    if (id == IsoImage::none) return std::nullopt;
    return image->size(id);
  }

  void unopenable_directories(std::string_view dir, std::vector<std::string>& out) override {
    IsoImage* image = index();
    IsoImage::Id at = IsoImage::none;
    if (image == nullptr || !walk(*image, dir, at) || !image->is_directory(at)) return;
    const std::size_t first = out.size();
    for (const IsoImage::Id id : image->children(at)) {
      const std::string_view name = image->name(id);
      if (image->is_directory(id) && unopenable_name(name)) out.emplace_back(name);
    }
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
  }

  std::optional<DirIdentity> directory_identity(std::string_view path) override {
    IsoImage* image = index();
    IsoImage::Id at = IsoImage::none;
    if (image == nullptr || !walk(*image, path, at) || !image->is_directory(at)) return std::nullopt;
    return DirIdentity{image->identity().device, image_inode_mark | at};
  }

 private:
  // The index this drive reads, taken from the image cache at first use.
  IsoImage* index() {
    if (!asked_) {
      asked_ = true;
      IsoImage::OpenError error = IsoImage::OpenError::none;
      int error_number = 0;
      image_ = state().images.get(image_path_, error, error_number);
    }
    return image_.get();
  }

  // The entry a path within the drive names, in the DOS view: components
  // matched exactly, then ignoring case; "." and ".." as DOS takes them,
  // never above the root; a component no DOS program could name is not
  // there.
  static bool walk(const IsoImage& image, std::string_view path, IsoImage::Id& out) {
    IsoImage::Id at = IsoImage::root;
    while (!path.empty()) {
      const std::size_t sep = path.find_first_of("\\/");
      const std::string_view part = path.substr(0, sep);
      path = sep == std::string_view::npos ? std::string_view() : path.substr(sep + 1);
      if (part.empty() || part == ".") continue;
      if (!image.is_directory(at)) return false;
      if (part == "..") {
        at = image.parent(at);
        continue;
      }
      if (!valid_dos_name(fold(part))) return false;
      at = image.find(at, part);
      if (at == IsoImage::none) return false;
    }
    out = at;
    return true;
  }

  // The regular file a path names, with the failure reported when there is
  // none.
  IsoImage::Id file_at(std::string_view path, IsoImage*& image) {
    image = index();
    IsoImage::Id id = IsoImage::none;
    if (image == nullptr || !walk(*image, path, id) || image->is_directory(id)) {
      fail_with_code(-1);
      return IsoImage::none;
    }
    return id;
  }

  std::string image_path_;
  bool asked_ = false;
  std::shared_ptr<IsoImage> image_;
};

}  // namespace

std::unique_ptr<Drive> make_image_drive(std::string image_path) {
  return std::make_unique<ImageDrive>(std::move(image_path));
}

}  // namespace vlm::dos::detail
