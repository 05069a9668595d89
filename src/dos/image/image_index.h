#pragma once
// What the image drive reads a CD-ROM image through: the primary tree one
// directory at a time, and a file's contents. Each image kind is one
// implementation; the drive and the image cache know only this.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::dos {

// What makes a host file the same file: an open image is kept while all of
// it is unchanged. (Not the change time: renaming another file over an
// image changes it, and the open image must stay readable then.)
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtime_sec = 0;
  std::int64_t mtime_nsec = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
FileIdentity identity_of(const struct stat& st);

// One entry of an image directory. `extent` and `size` place its data (a
// directory's records, a file's bytes) in the image; together they are the
// entry's key.
struct ImageEntry {
  std::uint32_t extent = 0;
  std::uint32_t size = 0;
  std::uint32_t name_at = 0;
  std::uint16_t name_size = 0;
  bool directory = false;
  // A file recorded in sections that do not follow each other on the disc:
  // its bytes are no one run of blocks from `extent`, and are not read.
  bool scattered = false;
};

// One directory as read once: its entries sorted by their ASCII-upper-cased
// names, then by the names themselves, so names differing only in case sit
// together. Names are the primary names with any ";n" version and a
// trailing point removed.
class ImageDirectory {
 public:
  std::string_view name(const ImageEntry& e) const {
    return std::string_view(names_).substr(e.name_at, e.name_size);
  }
  const std::vector<ImageEntry>& entries() const { return entries_; }
  // The entry a name stands for: the exact name when present, else the
  // first whose upper-cased form matches; nullptr when nothing matches.
  const ImageEntry* find(std::string_view name) const;
  // Bytes it holds, for a cache's bound.
  std::size_t bytes() const { return names_.capacity() + entries_.capacity() * sizeof(ImageEntry) + sizeof(*this); }

  // Entries whose names are "." or ".." once their versions are gone
  // (".;1", "..;1"), as recorded: no DOS program can name them, so they are
  // left out of the entries and only reported.
  const std::vector<std::string>& dot_names() const { return dot_names_; }

  // Building: entries in any order, then sort().
  void add(std::string_view name, const ImageEntry& e);
  void add_dot_name(std::string_view recorded) { dot_names_.emplace_back(recorded); }
  void sort();

 private:
  std::string names_;
  std::vector<ImageEntry> entries_;
  std::vector<std::string> dot_names_;
};

class ImageIndex {
 public:
  // Whether a file's contents are worth keeping once read, by its path in
  // the image ("GAMES/FILES.BBS").
  using Wanted = std::function<bool(std::string_view path)>;

  struct Stats {
    std::uint64_t bytes_read = 0;      // bytes read from the image so far
    std::size_t directory_reads = 0;   // directory extents read
    std::size_t kept_bytes = 0;        // file contents held now
    std::size_t held_bytes = 0;        // directories held now
  };

  ImageIndex() = default;
  virtual ~ImageIndex() = default;
  ImageIndex(const ImageIndex&) = delete;
  ImageIndex& operator=(const ImageIndex&) = delete;

  // The identity of the file the image was opened from.
  virtual const FileIdentity& identity() const = 0;
  // Whether the files it reads still have the identities they had at open
  // (none was truncated or written to in place).
  virtual bool unchanged() const = 0;
  // The root directory's entry.
  virtual const ImageEntry& root() const = 0;
  // A directory's entries, read when not held; nullptr when the directory
  // cannot be read or is damaged.
  virtual std::shared_ptr<const ImageDirectory> directory(const ImageEntry& dir) = 0;
  // A file's whole contents; nothing when the image changed, the read failed
  // or the file is too large. `path` is its path in the image, by which it
  // is kept when wanted.
  virtual std::shared_ptr<const std::string> contents(const ImageEntry& file, std::string_view path) = 0;
  // The largest file contents() reads whole.
  virtual std::size_t whole_limit() const = 0;
  // Up to n bytes of a file from `offset` on, read from the blocks they lie
  // in and held nowhere: the count (fewer only at the file's end), or -1
  // when the image changed, the read failed or the file is scattered.
  virtual std::int64_t read_at(const ImageEntry& file, std::uint64_t offset, void* out, std::size_t n) = 0;
  // The primary name of the file in directory `trail.back()` (`trail` the
  // directories from the root down to it) that a name the primary tree
  // lacks stands for under the disc's other names (its Joliet names,
  // matched ignoring case); "" when none does.
  virtual std::string primary_name_of(const std::vector<ImageEntry>& trail, std::string_view other_name) = 0;
  // Replaces the choice of kept files.
  virtual void set_wanted(Wanted wanted) = 0;
  virtual Stats stats() const = 0;
};

}  // namespace vlm::dos
