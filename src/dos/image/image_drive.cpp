// A CD-ROM image as a drive: the image's primary ISO 9660 tree in the same
// DOS view as a folder, read through the image the image cache keeps open
// while the image file is unchanged. The drive takes its image at its first
// use and keeps that one until the drive table is rebuilt (the next wait
// for a key), so an image replaced by a rename during an operation is read
// to the end as it was, never mixed with its successor. Contents are
// checked against the image file, so one written to in place gives reads
// that fail.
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
#include "dos/image/image_index.h"
#include "dos/names.h"
#include "dos/internal/state.h"

namespace vlm::dos::detail {
namespace {

// Directory identities of an image keep clear of host inode numbers.
constexpr std::uint64_t image_inode_mark = std::uint64_t{1} << 63;

// A file's bytes as its reads ask for them; the image is held for as long
// as the file is open.
class ImageFileBytes final : public PositionedBytes {
 public:
  ImageFileBytes(std::shared_ptr<ImageIndex> image, const ImageEntry& entry)
      : image_(std::move(image)), entry_(entry) {}
  std::int64_t length() const override { return entry_.size; }
  std::int64_t read_at(std::int64_t offset, void* buffer, std::size_t n, int& error) override {
    const std::int64_t got = offset < 0 ? -1 : image_->read_at(entry_, static_cast<std::uint64_t>(offset), buffer, n);
    if (got < 0) error = EIO;
    return got;
  }

 private:
  std::shared_ptr<ImageIndex> image_;
  ImageEntry entry_;
};

class ImageDrive final : public Drive {
 public:
  explicit ImageDrive(std::string image_path) : image_path_(std::move(image_path)) {}

  DriveKind kind() const override { return DriveKind::image; }
  const std::string& source() const override { return image_path_; }

  bool host_location(std::string_view, HostSplit&) override { return false; }

  bool list(std::string_view dir, std::string_view name_pattern, std::uint8_t attributes,
            std::vector<FindEntry>& out) override {
    ImageIndex* image = index();
    Place at;
    std::shared_ptr<const ImageDirectory> listing;
    if (image == nullptr || !walk(*image, dir, at) || !at.entry.directory ||
        (listing = image->directory(at.entry)) == nullptr) {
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
    // Entries sort by upper-cased name, so names differing only in case sit
    // together: each is shown once, for the entry a path would reach (the
    // first exact one, as find() takes it: names equal once their versions
    // are gone can be exact twice).
    const std::vector<ImageEntry>& entries = listing->entries();
    std::string upper;
    for (std::size_t i = 0; i < entries.size();) {
      upper = fold(listing->name(entries[i]));
      TwinChoice<const ImageEntry> choice(upper);
      std::size_t j = i;
      for (; j < entries.size() && fold(listing->name(entries[j])) == upper; ++j) {
        choice.offer(listing->name(entries[j]), &entries[j]);
      }
      const ImageEntry& e = *choice.chosen();
      i = j;
      if (upper.empty()) continue;
      const bool hidden = upper[0] == '.';
      const std::string_view dos_name = hidden ? std::string_view(upper).substr(1) : std::string_view(upper);
      if (hidden && !want_hidden) continue;
      if (!valid_dos_name(dos_name) || !pattern_matches(name_pattern, dos_name)) continue;
      if (e.directory && !want_dirs) continue;
      // A CD-ROM is read-only, as a mounted one shows its files.
      std::uint8_t attrs = attr_read_only;
      if (e.directory) attrs |= attr_directory;
      if (hidden) attrs |= attr_hidden;
      out.push_back({upper, attrs, e.directory ? 0 : std::int64_t{e.size}, image->identity().device,
                     e.directory ? image_inode_mark | e.extent : 0});
    }
    return true;
  }

  // A file whose contents cannot be had (the image was changed in place or
  // its read failed) opens, and its first read fails as a device error: the
  // reader then knows it read nothing whole.
  File open_read(std::string_view path) override {
    ImageIndex* image = nullptr;
    Place at;
    if (!file_at(path, image, at)) return File();
    // A file too large to be read whole is read where its reader asks, from
    // its blocks in the image.
    if (at.entry.size > image->whole_limit() && !at.entry.scattered) {
      return open_positioned(std::make_unique<ImageFileBytes>(image_, at.entry));
    }
    std::shared_ptr<const std::string> bytes = image->contents(at.entry, at.path);
    return bytes ? open_bytes(*bytes) : open_unreadable();
  }

  std::optional<std::int64_t> file_length(std::string_view path) override {
    ImageIndex* image = nullptr;
    Place at;
    if (!file_at(path, image, at, false)) return std::nullopt;
    return at.entry.size;
  }

  void unopenable_directories(std::string_view dir, std::vector<std::string>& out) override {
    ImageIndex* image = index();
    Place at;
    if (image == nullptr || !walk(*image, dir, at) || !at.entry.directory) return;
    const std::shared_ptr<const ImageDirectory> listing = image->directory(at.entry);
    if (!listing) return;
    const std::size_t first = out.size();
    for (const ImageEntry& e : listing->entries()) {
      const std::string_view name = listing->name(e);
      if (e.directory && unopenable_name(name)) out.emplace_back(name);
    }
    // Entries recorded as "." or ".." are no file and no directory to DOS:
    // named here, so that a report says they were left out.
    for (const std::string& name : listing->dot_names()) out.push_back(name);
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
  }

  std::string name_behind(std::string_view path) override {
    ImageIndex* image = index();
    const std::size_t sep = path.find_last_of("\\/");
    const std::string_view dir = sep == std::string_view::npos ? std::string_view() : path.substr(0, sep);
    const std::string_view name = sep == std::string_view::npos ? path : path.substr(sep + 1);
    std::vector<ImageEntry> trail;
    Place at;
    if (image == nullptr || name.empty() || !walk(*image, dir, at, &trail) || !at.entry.directory) return {};
    const std::shared_ptr<const ImageDirectory> listing = image->directory(at.entry);
    if (!listing || listing->find(name) != nullptr) return {};
    return image->primary_name_of(trail, name);
  }

  std::optional<DirIdentity> directory_identity(std::string_view path) override {
    ImageIndex* image = index();
    Place at;
    if (image == nullptr || !walk(*image, path, at) || !at.entry.directory) return std::nullopt;
    return DirIdentity{image->identity().device, image_inode_mark | at.entry.extent};
  }

 private:
  // What a path within the drive reaches: the entry, and its path in the
  // image by the names found ("GAMES/FILES.BBS").
  struct Place {
    ImageEntry entry;
    std::string path;
  };

  // The image this drive reads, taken from the image cache at first use.
  ImageIndex* index() {
    if (!asked_) {
      asked_ = true;
      ImageError error = ImageError::none;
      int error_number = 0;
      image_ = state().images.get(image_path_, error, error_number);
    }
    return image_.get();
  }

  // The entry a path within the drive names, in the DOS view: components
  // matched exactly, then ignoring case; "." and ".." as DOS takes them,
  // never above the root; a component no DOS program could name is not
  // there.
  static bool walk(ImageIndex& image, std::string_view path, Place& out, std::vector<ImageEntry>* entries = nullptr) {
    std::vector<Place> trail{Place{image.root(), {}}};
    while (!path.empty()) {
      const std::size_t sep = path.find_first_of("\\/");
      const std::string_view part = path.substr(0, sep);
      path = sep == std::string_view::npos ? std::string_view() : path.substr(sep + 1);
      if (part.empty() || part == ".") continue;
      if (!trail.back().entry.directory) return false;
      if (part == "..") {
        if (trail.size() > 1) trail.pop_back();
        continue;
      }
      if (!valid_dos_name(fold(part))) return false;
      const std::shared_ptr<const ImageDirectory> listing = image.directory(trail.back().entry);
      const ImageEntry* found = listing ? listing->find(part) : nullptr;
      if (found == nullptr) return false;
      Place next{*found, trail.back().path};
      if (!next.path.empty()) next.path += '/';
      next.path += listing->name(*found);
      trail.push_back(std::move(next));
    }
    if (entries != nullptr) {
      for (const Place& p : trail) entries->push_back(p.entry);
    }
    out = std::move(trail.back());
    return true;
  }

  // The regular file a path names, with the failure reported when there is
  // none; its path in the image only when `with_path`.
  bool file_at(std::string_view path, ImageIndex*& image, Place& at, bool with_path = true) {
    image = index();
    if (image != nullptr && find_file(*image, path, at, with_path)) return true;
    fail_with_code(-1);
    return false;
  }

  // A conversion asks for the files of one directory one after the other:
  // the directory of the last path is held, and its walk made once.
  bool find_file(ImageIndex& image, std::string_view path, Place& at, bool with_path) {
    const std::size_t sep = path.find_last_of("\\/");
    const std::string_view dir = sep == std::string_view::npos ? std::string_view() : path.substr(0, sep);
    const std::string_view name = sep == std::string_view::npos ? path : path.substr(sep + 1);
    if (name.empty() || name == "." || name == "..") return walk(image, path, at) && !at.entry.directory;
    if (!held_dir_.listing || held_dir_.dir != dir) {
      Place place;
      std::shared_ptr<const ImageDirectory> listing;
      if (!walk(image, dir, place) || !place.entry.directory || (listing = image.directory(place.entry)) == nullptr) {
        return false;
      }
      held_dir_ = HeldDirectory{std::string(dir), std::move(place.path), std::move(listing)};
    }
    if (!valid_dos_name(fold(name))) return false;
    const ImageEntry* found = held_dir_.listing->find(name);
    if (found == nullptr || found->directory) return false;
    at.entry = *found;
    at.path.clear();
    if (with_path) {
      at.path = held_dir_.path;
      if (!at.path.empty()) at.path += '/';
      at.path += held_dir_.listing->name(*found);
    }
    return true;
  }

  struct HeldDirectory {
    std::string dir;   // as the path within the drive gave it
    std::string path;  // its path in the image
    std::shared_ptr<const ImageDirectory> listing;
  };
  HeldDirectory held_dir_;

  std::string image_path_;
  bool asked_ = false;
  std::shared_ptr<ImageIndex> image_;
};

}  // namespace

std::unique_ptr<Drive> make_image_drive(std::string image_path) {
  return std::make_unique<ImageDrive>(std::move(image_path));
}

}  // namespace vlm::dos::detail
