#pragma once
// The ISO 9660 file system of a CD-ROM's data track, read through libiso9660
// by its primary names (Rock Ridge and Joliet ignored): the primary volume
// descriptor at open, then each directory's extent when it is first needed,
// its records taken apart with the library's record helpers. Nothing holds
// the whole tree: directories are held within a byte bound, the newest
// first, and read again when they went.
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "dos/image/image_index.h"
#include "dos/image/image_open.h"
#include "dos/image/sector_source.h"

namespace vlm::dos {

// A host file an image reads from, held open; the image is unchanged while
// each such file keeps its identity.
struct HeldFile {
  int fd = -1;
  FileIdentity identity;
};

// Something that must outlive the sector source (a CUE sheet's view).
class ImageKeepAlive {
 public:
  virtual ~ImageKeepAlive() = default;
};

class CdImage final : public ImageIndex {
 public:
  // Reads the volume descriptor and the root directory; nothing, with the
  // reason in `error`, when there is no sound volume. Takes the files
  // (closed when the image goes, or at once on failure).
  static std::unique_ptr<CdImage> open(std::unique_ptr<SectorSource> source, std::vector<HeldFile> files,
                                       std::unique_ptr<ImageKeepAlive> keep_alive, ImageOptions options,
                                       ImageError& error);

  class Key {
    friend class CdImage;
    Key() = default;
  };
  CdImage(Key, std::unique_ptr<SectorSource> source, std::vector<HeldFile> files,
          std::unique_ptr<ImageKeepAlive> keep_alive, ImageOptions options);
  ~CdImage() override;

  const FileIdentity& identity() const override { return files_.front().identity; }
  bool unchanged() const override;
  const ImageEntry& root() const override { return root_; }
  std::shared_ptr<const ImageDirectory> directory(const ImageEntry& dir) override;
  std::shared_ptr<const std::string> contents(const ImageEntry& file, std::string_view path) override;
  std::size_t whole_limit() const override { return options_.file_limit; }
  std::int64_t read_at(const ImageEntry& file, std::uint64_t offset, void* out, std::size_t n) override;
  std::string primary_name_of(const std::vector<ImageEntry>& trail, std::string_view other_name) override;
  void set_wanted(Wanted wanted) override { options_.wanted = std::move(wanted); }
  Stats stats() const override;

 private:
  using Key64 = std::uint64_t;
  static Key64 key_of(const ImageEntry& e) { return (Key64{e.extent} << 32) | e.size; }
  // Whether `size` bytes from block `extent` lie within the volume.
  bool within_volume(std::uint32_t extent, std::uint32_t size) const;
  bool read_blocks(std::uint32_t lsn, std::uint32_t count, void* out);
  std::shared_ptr<const ImageDirectory> read_directory(const ImageEntry& dir, bool joliet);
  // A directory of the Joliet tree, its names in UTF-8, held as the
  // primary tree's are.
  std::shared_ptr<const ImageDirectory> joliet_directory(const ImageEntry& dir);
  // The Joliet tree's root, looked for once.
  const std::optional<ImageEntry>& joliet_root();
  // The Joliet directory of the primary directory `trail.back()`.
  std::optional<ImageEntry> joliet_twin(const std::vector<ImageEntry>& trail);
  void hold(Key64 key, std::shared_ptr<const ImageDirectory> dir);
  void keep(Key64 key, std::shared_ptr<const std::string> bytes);

  std::unique_ptr<ImageKeepAlive> keep_alive_;
  std::unique_ptr<SectorSource> source_;
  std::vector<HeldFile> files_;
  ImageOptions options_;
  std::uint32_t volume_blocks_ = 0;
  ImageEntry root_;

  using Held = std::list<std::pair<Key64, std::shared_ptr<const ImageDirectory>>>;
  Held held_;  // the newest first
  std::unordered_map<Key64, Held::iterator> held_at_;
  std::size_t held_bytes_ = 0;

  std::list<std::pair<Key64, std::shared_ptr<const std::string>>> kept_;  // the oldest first
  std::size_t kept_bytes_ = 0;

  bool joliet_looked_ = false;
  std::optional<ImageEntry> joliet_root_;
  // For each Joliet directory asked about, its subdirectories by the
  // extent of the first file each holds.
  std::unordered_map<std::uint32_t, std::unordered_map<std::uint32_t, ImageEntry>> joliet_children_;
  std::size_t joliet_children_size_ = 0;

  std::uint64_t bytes_read_ = 0;
  std::size_t directory_reads_ = 0;
};

}  // namespace vlm::dos
