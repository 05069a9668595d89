#include "dos/image/iso_image.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "dos/internal/host_names.h"

namespace vlm::dos {

namespace {

constexpr std::int64_t sector = 2048;
constexpr std::int64_t descriptor_at = 16 * sector;
constexpr std::size_t read_block = 64 * 1024;

bool read_exact(int fd, void* buffer, std::size_t n, std::int64_t offset) {
  auto* at = static_cast<char*>(buffer);
  while (n > 0) {
    const ssize_t got = ::pread(fd, at, n, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    n -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

// Each primary volume descriptor says how large the volume is and where its
// root directory lies; a file shorter than the volume was cut off, and a root
// directory reaching past the volume's end has a damaged length. libarchive
// measures against the size the descriptor states, not the file's, and reads
// the root directory whole into memory at the length it states, so neither
// would be noticed before gigabytes were asked for.
bool descriptors_fit(int fd, std::int64_t file_size) {
  constexpr int most = 64;  // descriptors looked at; libarchive judges the rest
  for (int k = 0; k < most; ++k) {
    std::array<unsigned char, 190> d{};
    if (!read_exact(fd, d.data(), d.size(), descriptor_at + k * sector)) return k > 0;
    if (std::string_view(reinterpret_cast<const char*>(d.data()) + 1, 5) != "CD001" || d[0] == 255) return true;
    if (d[0] != 1) continue;
    auto le32 = [&](std::size_t at) {
      return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (std::uint64_t{d[at + 3]} << 24);
    };
    const std::uint64_t block_size = d[128] | (d[129] << 8);
    const std::uint64_t volume = le32(80) * block_size;
    // The root directory record: its extent's first block, then its length.
    const std::uint64_t root_end = le32(156 + 2) * block_size + le32(156 + 10);
    if (volume > static_cast<std::uint64_t>(file_size) || root_end > volume) return false;
  }
  return true;
}

// One component of a primary name as DOS shows it: without the version
// suffix (";1", or any ";n") and without a trailing point.
std::string_view clean_component(std::string_view c) {
  const std::size_t semi = c.rfind(';');
  if (semi != std::string_view::npos &&
      c.substr(semi + 1).find_first_not_of("0123456789") == std::string_view::npos) {
    c = c.substr(0, semi);
  }
  if (c.size() > 1 && c.back() == '.') c.remove_suffix(1);
  return c;
}

// The components of a path libarchive gives, cleaned; "." and empty
// components dropped (the root comes as ".").
void split_path(std::string_view path, std::vector<std::string_view>& out) {
  out.clear();
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    out.push_back(clean_component(part));
  }
}

void join_path(const std::vector<std::string_view>& parts, std::string& out) {
  out.clear();
  for (std::string_view p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
}

}  // namespace

FileIdentity identity_of(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                      static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::int64_t>(st.st_size),
                      static_cast<std::int64_t>(st.st_mtim.tv_sec),
                      static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

bool has_iso9660_signature(int fd) {
  std::array<char, 5> id{};
  return read_exact(fd, id.data(), id.size(), descriptor_at + 1) &&
         std::string_view(id.data(), id.size()) == "CD001";
}

// One libarchive read of the image from its start, through the image's own
// descriptor: data that is not wanted is skipped by moving the offset.
class IsoImage::Pass {
 public:
  explicit Pass(IsoImage& image) : image_(image), buffer_(read_block) {
    ++image_.passes_;
    a_ = archive_read_new();
    // Opening reads the volume descriptors: counted as a header's reads.
    in_header_ = true;
    ok_ = a_ != nullptr && archive_read_support_format_iso9660(a_) == ARCHIVE_OK &&
          archive_read_set_options(a_, "iso9660:!rockridge,iso9660:!joliet") == ARCHIVE_OK &&
          archive_read_open2(a_, this, nullptr, &Pass::read, &Pass::skip, nullptr) == ARCHIVE_OK;
    in_header_ = false;
  }
  ~Pass() {
    if (a_ != nullptr) archive_read_free(a_);
  }
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

  bool ok() const { return ok_; }
  // ARCHIVE_OK with the next header, ARCHIVE_EOF at the end; anything else
  // (a warning included) is a damaged image.
  int next(archive_entry*& entry) {
    header_bytes_ = 0;
    in_header_ = true;
    const int r = archive_read_next_header(a_, &entry);
    in_header_ = false;
    return r;
  }

  // The data of the current entry, which must be exactly `size` bytes.
  bool read_data(std::int64_t size, std::string& out) {
    out.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < out.size()) {
      const la_ssize_t n = archive_read_data(a_, out.data() + got, out.size() - got);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    char extra = 0;
    return archive_read_data(a_, &extra, 1) == 0;
  }

 private:
  static la_ssize_t read(archive* a, void* data, const void** block) {
    auto* self = static_cast<Pass*>(data);
    // While it reads a header, libarchive reads a whole directory at the
    // length its record states: past the limit that length is damaged.
    if (self->in_header_ && self->header_bytes_ > self->image_.options_.directory_limit) {
      archive_set_error(a, EFBIG, "directory too large");
      return -1;
    }
    for (;;) {
      const ssize_t n = ::pread(self->image_.fd_, self->buffer_.data(), self->buffer_.size(), self->offset_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        archive_set_error(a, errno, "image read failed");
        return -1;
      }
      self->offset_ += n;
      if (self->in_header_) self->header_bytes_ += static_cast<std::size_t>(n);
      self->image_.bytes_read_ += static_cast<std::uint64_t>(n);
      *block = self->buffer_.data();
      return n;
    }
  }
  // Skips no further than the end of the file (a damaged length may ask for
  // any distance); libarchive then reads, and meets the end.
  static la_int64_t skip(archive*, void* data, la_int64_t request) {
    auto* self = static_cast<Pass*>(data);
    const std::int64_t room = std::max<std::int64_t>(0, self->image_.identity_.size - self->offset_);
    const std::int64_t moved = std::min<std::int64_t>(std::max<std::int64_t>(0, request), room);
    self->offset_ += moved;
    return moved;
  }

  IsoImage& image_;
  archive* a_ = nullptr;
  bool ok_ = false;
  std::int64_t offset_ = 0;
  bool in_header_ = false;
  std::size_t header_bytes_ = 0;  // read since the current header was asked for
  std::vector<char> buffer_;
};

namespace {

// Opens a host file and makes the checks that need no tree: a descriptor of
// a regular file with the ISO 9660 signature, not cut short; -1 otherwise.
int open_checked(const std::string& host_path, IsoImage::OpenError& error, int& error_number,
                 struct stat& st) {
  error = IsoImage::OpenError::none;
  error_number = 0;
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = IsoImage::OpenError::unreadable;
    error_number = errno;
    return -1;
  }
  IsoImage::OpenError found = IsoImage::OpenError::none;
  if (::fstat(fd, &st) != 0) {
    found = IsoImage::OpenError::unreadable;
    error_number = errno;
  } else if (!S_ISREG(st.st_mode)) {
    found = IsoImage::OpenError::unreadable;
    error_number = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  } else if (!has_iso9660_signature(fd)) {
    found = IsoImage::OpenError::not_iso;
  } else if (!descriptors_fit(fd, st.st_size)) {
    found = IsoImage::OpenError::damaged;
  }
  if (found == IsoImage::OpenError::none) return fd;
  ::close(fd);
  error = found;
  return -1;
}

}  // namespace

IsoImage::OpenError IsoImage::probe(const std::string& host_path) {
  OpenError error = OpenError::none;
  int error_number = 0;
  struct stat st {};
  const int fd = open_checked(host_path, error, error_number, st);
  if (fd >= 0) ::close(fd);
  return error;
}

std::unique_ptr<IsoImage> IsoImage::open(const std::string& host_path, Options options,
                                         OpenError& error, int& error_number) {
  struct stat st {};
  const int fd = open_checked(host_path, error, error_number, st);
  if (fd < 0) return nullptr;
  auto image = std::make_unique<IsoImage>(Key(), fd, identity_of(st), std::move(options));
  if (!image->build()) {
    error = OpenError::damaged;
    return nullptr;
  }
  return image;
}

IsoImage::IsoImage(Key, int fd, const FileIdentity& identity, Options options)
    : fd_(fd), identity_(identity), options_(std::move(options)) {}

IsoImage::~IsoImage() {
  if (fd_ >= 0) ::close(fd_);
}

bool IsoImage::unchanged() const {
  struct stat st {};
  return ::fstat(fd_, &st) == 0 && identity_of(st) == identity_;
}

bool IsoImage::build() {
  Pass pass(*this);
  if (!pass.ok()) return false;
  Entry root_entry;
  root_entry.flags = flag_directory;
  entries_.push_back(root_entry);
  // Directories by their cleaned path with a trailing "/", while building.
  std::unordered_map<std::string, Id> dirs{{std::string(), root}};
  std::vector<std::string_view> parts;
  std::string key;
  std::string path;
  std::string data;
  Id last_data = none;

  auto add = [this](Id parent, std::string_view name, bool directory) -> Id {
    if (name.size() > 0xffff || names_.size() > 0xffffffffu - name.size() || entries_.size() >= none) return none;
    Entry e;
    e.parent = parent;
    e.name_at = static_cast<std::uint32_t>(names_.size());
    e.name_size = static_cast<std::uint16_t>(name.size());
    e.flags = directory ? flag_directory : 0;
    names_ += name;
    entries_.push_back(e);
    return static_cast<Id>(entries_.size() - 1);
  };

  for (;;) {
    archive_entry* header = nullptr;
    const int r = pass.next(header);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) return false;
    const char* pathname = archive_entry_pathname(header);
    if (pathname == nullptr) return false;
    split_path(pathname, parts);
    if (parts.empty()) {
      by_header_.push_back(root);
      continue;
    }
    // Parents come before their children in libarchive's order; one that
    // does not is made here so that nothing is lost.
    Id parent = root;
    key.clear();
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      key += parts[i];
      key += '/';
      auto it = dirs.find(key);
      if (it == dirs.end()) {
        const Id made = add(parent, parts[i], true);
        if (made == none) return false;
        it = dirs.emplace(key, made).first;
      }
      parent = it->second;
    }
    const bool directory = archive_entry_filetype(header) == AE_IFDIR;
    if (directory) {
      key += parts.back();
      key += '/';
      if (auto it = dirs.find(key); it != dirs.end()) {
        by_header_.push_back(it->second);
        continue;
      }
    }
    const Id id = add(parent, parts.back(), directory);
    if (id == none) return false;
    by_header_.push_back(id);
    if (directory) {
      dirs.emplace(key, id);
      continue;
    }
    Entry& e = entries_[id];
    if (archive_entry_hardlink(header) != nullptr && last_data != none) {
      e.data = last_data;
      e.size = entries_[last_data].size;
      continue;
    }
    e.size = archive_entry_size_is_set(header) ? archive_entry_size(header) : 0;
    if (e.size < 0) return false;
    last_data = id;
    join_path(parts, path);
    if (!options_.wanted || !options_.wanted(path)) continue;
    const auto size = static_cast<std::size_t>(e.size);
    if (size > options_.file_limit || kept_bytes_ + size > options_.content_cap) continue;
    if (!pass.read_data(e.size, data)) return false;
    keep(id, std::move(data));
  }
  if (!unchanged()) return false;
  sort_children();
  list_wanted();
  entries_.shrink_to_fit();
  names_.shrink_to_fit();
  by_header_.shrink_to_fit();
  return true;
}

void IsoImage::sort_children() {
  children_.clear();
  children_.reserve(entries_.size() - 1);
  for (Id id = 1; id < entries_.size(); ++id) children_.push_back(id);
  std::sort(children_.begin(), children_.end(), [this](Id a, Id b) {
    if (entries_[a].parent != entries_[b].parent) return entries_[a].parent < entries_[b].parent;
    const int c = detail::compare_folded(name(a), name(b));
    return c != 0 ? c < 0 : name(a) < name(b);
  });
  for (std::size_t i = 0; i < children_.size();) {
    const Id dir = entries_[children_[i]].parent;
    std::size_t j = i;
    while (j < children_.size() && entries_[children_[j]].parent == dir) ++j;
    entries_[dir].first_child = static_cast<Id>(i);
    entries_[dir].child_count = static_cast<std::uint32_t>(j - i);
    i = j;
  }
}

std::span<const IsoImage::Id> IsoImage::children(Id dir) const {
  const Entry& e = entries_[dir];
  if ((e.flags & flag_directory) == 0 || e.child_count == 0) return {};
  return std::span<const Id>(children_).subspan(e.first_child, e.child_count);
}

IsoImage::Id IsoImage::find(Id dir, std::string_view wanted_name) const {
  const std::span<const Id> list = children(dir);
  auto from = std::lower_bound(list.begin(), list.end(), wanted_name,
                               [this](Id id, std::string_view n) { return detail::compare_folded(name(id), n) < 0; });
  Id first = none;
  for (auto it = from; it != list.end() && detail::compare_folded(name(*it), wanted_name) == 0; ++it) {
    if (name(*it) == wanted_name) return *it;
    if (first == none) first = *it;
  }
  return first;
}

void IsoImage::keep(Id id, std::string contents) {
  kept_bytes_ += contents.size();
  kept_[id] = std::make_shared<const std::string>(std::move(contents));
}

void IsoImage::set_wanted(Wanted wanted) {
  options_.wanted = std::move(wanted);
  list_wanted();
}

void IsoImage::list_wanted() {
  wanted_walk_.clear();
  wanted_at_.clear();
  if (!options_.wanted) return;
  std::string path;
  // Depth first; `path` holds the directory being listed, with a "/".
  auto walk = [&](auto& self, Id dir) -> void {
    const std::size_t base = path.size();
    for (Id id : children(dir)) {
      if (is_directory(id) || entries_[id].data != none) continue;
      path += name(id);
      if (options_.wanted(path)) {
        wanted_at_.emplace(id, static_cast<std::uint32_t>(wanted_walk_.size()));
        wanted_walk_.push_back(id);
      }
      path.resize(base);
    }
    for (Id id : children(dir)) {
      if (!is_directory(id)) continue;
      path += name(id);
      path += '/';
      self(self, id);
      path.resize(base);
    }
  };
  walk(walk, root);
  wanted_walk_.shrink_to_fit();
}

std::shared_ptr<const std::string> IsoImage::contents(Id id) {
  if (id >= entries_.size() || is_directory(id)) return nullptr;
  const Id owner = entries_[id].data != none ? entries_[id].data : id;
  if (!unchanged()) return nullptr;
  if (static_cast<std::size_t>(entries_[owner].size) > options_.file_limit) return nullptr;
  if (auto it = kept_.find(owner); it != kept_.end()) return it->second;
  return fetch(owner);
}

std::shared_ptr<const std::string> IsoImage::fetch(Id owner) {
  // The window: the owner, and for a wanted one the wanted files after it
  // in walk order while they fit; what was kept before makes room for them.
  std::vector<Id> window{owner};
  const auto at = wanted_at_.find(owner);
  const bool wanted = at != wanted_at_.end();
  if (wanted) {
    kept_.clear();
    kept_bytes_ = 0;
    std::size_t bytes = static_cast<std::size_t>(entries_[owner].size);
    for (std::size_t i = at->second + 1; i < wanted_walk_.size(); ++i) {
      const auto size = static_cast<std::size_t>(entries_[wanted_walk_[i]].size);
      if (bytes + size > options_.content_cap) break;
      bytes += size;
      window.push_back(wanted_walk_[i]);
    }
  }
  for (Id id : window) entries_[id].flags |= flag_window;
  struct Unmark {
    IsoImage& image;
    const std::vector<Id>& window;
    ~Unmark() {
      for (Id id : window) image.entries_[id].flags &= static_cast<std::uint8_t>(~flag_window);
    }
  } unmark{*this, window};

  Pass pass(*this);
  if (!pass.ok()) return nullptr;
  std::vector<std::string_view> parts;
  std::string data;
  std::shared_ptr<const std::string> result;
  std::size_t left = window.size();
  for (std::size_t k = 0; left > 0; ++k) {
    archive_entry* header = nullptr;
    if (pass.next(header) != ARCHIVE_OK || k >= by_header_.size()) return nullptr;
    const char* pathname = archive_entry_pathname(header);
    if (pathname == nullptr) return nullptr;
    split_path(pathname, parts);
    const Id id = by_header_[k];
    // The same image gives the same headers in the same order; anything
    // else means it is no longer the image the index was built from.
    const bool directory = archive_entry_filetype(header) == AE_IFDIR;
    if (directory != is_directory(id) || (!parts.empty() && parts.back() != name(id))) return nullptr;
    if ((entries_[id].flags & flag_window) == 0) continue;
    if (archive_entry_size_is_set(header) && archive_entry_size(header) != entries_[id].size) return nullptr;
    if (!pass.read_data(entries_[id].size, data)) return nullptr;
    --left;
    if (id == owner && !wanted) {
      result = std::make_shared<const std::string>(std::move(data));
    } else {
      keep(id, std::move(data));
    }
  }
  // Contents read while the image was being changed are not trusted.
  if (!unchanged()) {
    kept_.clear();
    kept_bytes_ = 0;
    return nullptr;
  }
  if (wanted) result = kept_[owner];
  return result;
}

IsoImage::Stats IsoImage::stats() const {
  Stats s;
  s.passes = passes_;
  s.bytes_read = bytes_read_;
  s.kept_bytes = kept_bytes_;
  s.index_bytes = entries_.capacity() * sizeof(Entry) + names_.capacity() +
                  (children_.capacity() + by_header_.capacity()) * sizeof(Id);
  return s;
}

}  // namespace vlm::dos
