#include "dos/image/cd_image.h"

#include <cdio/bytesex.h>
#include <cdio/iso9660.h>
// This one header of libcdio's lacks its C linkage.
extern "C" {
#include <cdio/utf8.h>
}
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "dos/internal/host_names.h"

namespace vlm::dos {

namespace {

constexpr std::uint32_t block = ISO_BLOCKSIZE;
// A directory record's fixed part, before its name.
constexpr std::size_t record_head = offsetof(iso9660_dir_t, filename) + 1;

std::uint32_t blocks_of(std::uint32_t size) { return size / block + (size % block != 0 ? 1 : 0); }

// One component of a primary name as DOS shows it: without the version
// suffix (";1", or any ";n") and without a trailing point.
std::string_view clean_name(std::string_view c) {
  const std::size_t semi = c.rfind(';');
  if (semi != std::string_view::npos &&
      c.substr(semi + 1).find_first_not_of("0123456789") == std::string_view::npos) {
    c = c.substr(0, semi);
  }
  if (c.size() > 1 && c.back() == '.') c.remove_suffix(1);
  return c;
}

struct FreeName {
  void operator()(char* p) const { std::free(p); }
};

}  // namespace

std::unique_ptr<CdImage> CdImage::open(std::unique_ptr<SectorSource> source, std::vector<HeldFile> files,
                                       std::unique_ptr<ImageKeepAlive> keep_alive, ImageOptions options,
                                       ImageError& error) {
  auto image = std::make_unique<CdImage>(Key(), std::move(source), std::move(files), std::move(keep_alive),
                                         std::move(options));
  iso9660_pvd_t pvd{};
  static_assert(sizeof pvd == block);
  // The volume descriptor was seen where the form puts it, or libiso9660
  // would not have opened the file: one that cannot be read whole was cut.
  if (!image->read_blocks(ISO_PVD_SECTOR, 1, &pvd)) {
    error = ImageError::cut_short;
    return nullptr;
  }
  if (iso9660_get_pvd_type(&pvd) != ISO_VD_PRIMARY ||
      std::memcmp(pvd.id, ISO_STANDARD_ID, sizeof pvd.id) != 0 || iso9660_get_pvd_block_size(&pvd) != block) {
    error = ImageError::not_cd_image;
    return nullptr;
  }
  image->volume_blocks_ = static_cast<std::uint32_t>(iso9660_get_pvd_space_size(&pvd));
  // A volume larger than what holds it was cut off; reading its last block
  // tells for every form.
  std::string last(block, '\0');
  const std::uint32_t track = image->source_->blocks();
  if (image->volume_blocks_ <= ISO_PVD_SECTOR || (track != 0 && image->volume_blocks_ > track) ||
      !image->read_blocks(image->volume_blocks_ - 1, 1, last.data())) {
    error = ImageError::cut_short;
    return nullptr;
  }
  const iso9660_dir_t& root = pvd.root_directory_record;
  image->root_.extent = from_733(root.extent);
  image->root_.size = from_733(root.size);
  image->root_.directory = true;
  if (image->directory(image->root_) == nullptr) {
    error = ImageError::damaged;
    return nullptr;
  }
  error = ImageError::none;
  return image;
}

CdImage::CdImage(Key, std::unique_ptr<SectorSource> source, std::vector<HeldFile> files,
                 std::unique_ptr<ImageKeepAlive> keep_alive, ImageOptions options)
    : keep_alive_(std::move(keep_alive)), source_(std::move(source)), files_(std::move(files)),
      options_(std::move(options)) {}

CdImage::~CdImage() {
  for (const HeldFile& f : files_) {
    if (f.fd >= 0) ::close(f.fd);
  }
}

bool CdImage::unchanged() const {
  for (const HeldFile& f : files_) {
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || !(identity_of(st) == f.identity)) return false;
  }
  return true;
}

bool CdImage::within_volume(std::uint32_t extent, std::uint32_t size) const {
  return std::uint64_t{extent} + blocks_of(size) <= volume_blocks_;
}

bool CdImage::read_blocks(std::uint32_t lsn, std::uint32_t count, void* out) {
  bytes_read_ += std::uint64_t{count} * block;
  return source_->read(lsn, count, out);
}

std::shared_ptr<const ImageDirectory> CdImage::directory(const ImageEntry& dir) {
  if (!dir.directory) return nullptr;
  const Key64 key = key_of(dir);
  if (auto it = held_at_.find(key); it != held_at_.end()) {
    held_.splice(held_.begin(), held_, it->second);
    return it->second->second;
  }
  std::shared_ptr<const ImageDirectory> read = read_directory(dir, false);
  if (read) hold(key, read);
  return read;
}

std::shared_ptr<const ImageDirectory> CdImage::joliet_directory(const ImageEntry& dir) {
  if (!dir.directory) return nullptr;
  // Kept apart from the primary tree's by the size's top bit, which no
  // directory read reaches.
  const Key64 key = key_of(dir) | (Key64{1} << 31);
  if (auto it = held_at_.find(key); it != held_at_.end()) {
    held_.splice(held_.begin(), held_, it->second);
    return it->second->second;
  }
  std::shared_ptr<const ImageDirectory> read = read_directory(dir, true);
  if (read) hold(key, read);
  return read;
}

std::shared_ptr<const ImageDirectory> CdImage::read_directory(const ImageEntry& dir, bool joliet) {
  if (dir.size == 0 || dir.size >= (std::uint32_t{1} << 31) || dir.size > options_.directory_limit ||
      !within_volume(dir.extent, dir.size)) {
    return nullptr;
  }
  const std::uint32_t count = blocks_of(dir.size);
  // One byte more, always zero: iso9660_dir_to_name copies a name up to a
  // zero byte, which a record need not hold.
  std::string bytes(std::size_t{count} * block + 1, '\0');
  if (!read_blocks(dir.extent, count, bytes.data())) return nullptr;
  ++directory_reads_;
  auto out = std::make_shared<ImageDirectory>();
  std::size_t at = 0;
  bool first = true;
  // The earlier sections of a multi-extent file: their bytes, where the
  // first lies, and whether each began where the one before it ended.
  std::uint64_t pending = 0;
  std::uint32_t first_extent = 0;
  std::uint64_t next_extent = 0;
  bool in_a_row = true;
  while (at < dir.size) {
    const std::size_t sector_end = (at / block + 1) * block;
    const auto* record = reinterpret_cast<const iso9660_dir_t*>(bytes.data() + at);
    const std::size_t length = iso9660_get_dir_len(record);
    // Records never cross a sector: a zero length, or one that does not fit
    // its name or its sector, ends the sector's records.
    const std::size_t name_length = at + record_head <= sector_end ? record->filename.len : 0;
    if (length == 0 || name_length == 0 || length < record_head + name_length || at + length > sector_end) {
      // A directory starts with its own record.
      if (first) return nullptr;
      at = sector_end;
      continue;
    }
    const bool is_first = first;
    first = false;
    at += length;
    const std::unique_ptr<char, FreeName> raw(iso9660_dir_to_name(record));
    if (raw == nullptr) continue;
    const std::string_view whole(raw.get());
    // The directory itself and its parent: by their one-byte names.
    if (name_length == 1 && (whole == "." || whole == "..")) continue;
    if (is_first) return nullptr;  // a directory starts with its own record
    std::string_view recorded = whole.substr(0, std::min(whole.size(), name_length));
    // Joliet names are UCS-2, big endian.
    std::string decoded;
    if (joliet) {
      cdio_utf8_t* utf8 = nullptr;
      if (!cdio_charset_to_utf8(&record->filename.str[1], name_length, &utf8, "UCS-2BE") || utf8 == nullptr) {
        continue;
      }
      decoded = utf8;
      std::free(utf8);
      recorded = decoded;
    }
    const std::string_view name = clean_name(recorded);
    if (name == "." || name == "..") {
      out->add_dot_name(recorded);
      continue;
    }
    ImageEntry e;
    e.extent = from_733(record->extent);
    e.directory = (record->file_flags & ISO_DIRECTORY) != 0;
    const std::uint32_t section = from_733(record->size);
    const std::uint64_t size = pending + section;
    if (pending != 0 || (record->file_flags & ISO_MULTIEXTENT) != 0) {
      if (pending == 0) {
        first_extent = e.extent;
        in_a_row = true;
      } else if (e.extent != next_extent) {
        in_a_row = false;
      }
      // Only a section of whole blocks lets the next one follow it.
      if (section % block != 0 && (record->file_flags & ISO_MULTIEXTENT) != 0) in_a_row = false;
      next_extent = std::uint64_t{e.extent} + blocks_of(section);
    }
    if ((record->file_flags & ISO_MULTIEXTENT) != 0 && !e.directory) {
      pending = size;
      continue;
    }
    if (pending != 0) {
      e.extent = first_extent;
      e.scattered = !in_a_row;
    }
    pending = 0;
    if (name.empty() || name.size() > 0xff || size > 0xffffffffu) continue;
    e.size = static_cast<std::uint32_t>(size);
    out->add(name, e);
  }
  out->sort();
  return out;
}

const std::optional<ImageEntry>& CdImage::joliet_root() {
  if (joliet_looked_) return joliet_root_;
  joliet_looked_ = true;
  // The descriptors after the primary one, up to the set's terminator.
  for (std::uint32_t lsn = ISO_PVD_SECTOR + 1; lsn < ISO_PVD_SECTOR + 32 && lsn < volume_blocks_; ++lsn) {
    iso9660_svd_t svd{};
    static_assert(sizeof svd == block);
    if (!read_blocks(lsn, 1, &svd) || std::memcmp(svd.id, ISO_STANDARD_ID, sizeof svd.id) != 0) break;
    if (svd.type == ISO_VD_END) break;
    if (svd.type != ISO_VD_SUPPLEMENTARY || svd.escape_sequences[0] != '%' || svd.escape_sequences[1] != '/') continue;
    const char level = svd.escape_sequences[2];
    if (level != '@' && level != 'C' && level != 'E') continue;
    ImageEntry root;
    root.extent = from_733(svd.root_directory_record.extent);
    root.size = from_733(svd.root_directory_record.size);
    root.directory = true;
    joliet_root_ = root;
    break;
  }
  return joliet_root_;
}

std::optional<ImageEntry> CdImage::joliet_twin(const std::vector<ImageEntry>& trail) {
  if (trail.empty() || !joliet_root()) return std::nullopt;
  if (trail.size() == 1) return joliet_root_;
  const std::vector<ImageEntry> up(trail.begin(), trail.end() - 1);
  const std::optional<ImageEntry> parent = joliet_twin(up);
  if (!parent) return std::nullopt;
  // The two trees share their files' extents, not their directories': the
  // twin is the Joliet subdirectory that holds this one's files. Each
  // subdirectory of a Joliet directory is read once, for all the primary
  // directories beside each other that may ask, and known by its first
  // file.
  auto known = joliet_children_.find(parent->extent);
  if (known == joliet_children_.end()) {
    const auto theirs = joliet_directory(*parent);
    if (!theirs) return std::nullopt;
    // A bound on what the map holds: past it, it is made anew.
    if (joliet_children_size_ > options_.directory_cap / sizeof(ImageEntry)) {
      joliet_children_.clear();
      joliet_children_size_ = 0;
    }
    std::unordered_map<std::uint32_t, ImageEntry> by_file;
    for (const ImageEntry& candidate : theirs->entries()) {
      if (!candidate.directory) continue;
      const auto inside = joliet_directory(candidate);
      if (!inside) continue;
      for (const ImageEntry& e : inside->entries()) {
        if (e.directory || e.size == 0) continue;
        by_file.emplace(e.extent, candidate);
        break;
      }
    }
    joliet_children_size_ += by_file.size();
    known = joliet_children_.emplace(parent->extent, std::move(by_file)).first;
  }
  const auto mine = directory(trail.back());
  if (!mine) return std::nullopt;
  for (const ImageEntry& e : mine->entries()) {
    if (e.directory || e.size == 0) continue;
    if (auto it = known->second.find(e.extent); it != known->second.end()) return it->second;
  }
  return std::nullopt;
}

std::string CdImage::primary_name_of(const std::vector<ImageEntry>& trail, std::string_view other_name) {
  const std::optional<ImageEntry> twin = joliet_twin(trail);
  if (!twin) return {};
  const auto theirs = joliet_directory(*twin);
  const auto mine = directory(trail.back());
  if (!theirs || !mine) return {};
  const ImageEntry* other = theirs->find(other_name);
  if (other == nullptr || other->directory || detail::compare_folded(theirs->name(*other), other_name) != 0) return {};
  for (const ImageEntry& e : mine->entries()) {
    if (!e.directory && e.extent == other->extent && e.size == other->size) return std::string(mine->name(e));
  }
  return {};
}

void CdImage::hold(Key64 key, std::shared_ptr<const ImageDirectory> dir) {
  held_bytes_ += dir->bytes();
  held_.emplace_front(key, std::move(dir));
  held_at_[key] = held_.begin();
  while (held_.size() > 1 && held_bytes_ > options_.directory_cap) {
    held_bytes_ -= held_.back().second->bytes();
    held_at_.erase(held_.back().first);
    held_.pop_back();
  }
}

std::shared_ptr<const std::string> CdImage::contents(const ImageEntry& file, std::string_view path) {
  if (file.directory || file.scattered || file.size > options_.file_limit || !unchanged()) return nullptr;
  const Key64 key = key_of(file);
  for (const auto& [k, bytes] : kept_) {
    if (k == key) return bytes;
  }
  if (!within_volume(file.extent, file.size)) return nullptr;
  const std::uint32_t count = blocks_of(file.size);
  std::string bytes(std::size_t{count} * block, '\0');
  if (!read_blocks(file.extent, count, bytes.data())) return nullptr;
  bytes.resize(file.size);
  // Contents read while the image was being changed are not trusted.
  if (!unchanged()) return nullptr;
  auto shared = std::make_shared<const std::string>(std::move(bytes));
  if (options_.wanted && file.size <= options_.content_cap && options_.wanted(path)) keep(key, shared);
  return shared;
}

std::int64_t CdImage::read_at(const ImageEntry& file, std::uint64_t offset, void* out, std::size_t n) {
  if (file.directory || file.scattered || !within_volume(file.extent, file.size) || !unchanged()) return -1;
  if (offset >= file.size || n == 0) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, file.size - offset));
  auto* to = static_cast<unsigned char*>(out);
  std::uint32_t lsn = file.extent + static_cast<std::uint32_t>(offset / block);
  std::size_t skip = static_cast<std::size_t>(offset % block);
  std::size_t done = 0;
  // Whole blocks go straight to the caller; a block the range only touches
  // goes through one block of the stack.
  while (done < n) {
    const std::size_t left = n - done;
    if (skip == 0 && left >= block) {
      const std::uint32_t count = static_cast<std::uint32_t>(left / block);
      if (!read_blocks(lsn, count, to + done)) return -1;
      lsn += count;
      done += std::size_t{count} * block;
      continue;
    }
    unsigned char one[block];
    if (!read_blocks(lsn, 1, one)) return -1;
    const std::size_t take = std::min<std::size_t>(block - skip, left);
    std::memcpy(to + done, one + skip, take);
    done += take;
    skip = 0;
    ++lsn;
  }
  // Bytes read while the image was being changed are not trusted.
  if (!unchanged()) return -1;
  return static_cast<std::int64_t>(n);
}

void CdImage::keep(Key64 key, std::shared_ptr<const std::string> bytes) {
  kept_bytes_ += bytes->size();
  kept_.emplace_back(key, std::move(bytes));
  while (kept_bytes_ > options_.content_cap) {
    kept_bytes_ -= kept_.front().second->size();
    kept_.pop_front();
  }
}

ImageIndex::Stats CdImage::stats() const {
  Stats s;
  s.bytes_read = bytes_read_;
  s.directory_reads = directory_reads_;
  s.kept_bytes = kept_bytes_;
  s.held_bytes = held_bytes_;
  return s;
}

}  // namespace vlm::dos
