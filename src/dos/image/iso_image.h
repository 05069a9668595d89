#pragma once
// A CD-ROM image file read through libarchive with its primary ISO 9660 names
// (Rock Ridge and Joliet ignored): one pass over the headers builds a compact
// index of the tree; the contents of the files the caller names as wanted are
// kept from a pass within a memory cap, and any other file's contents come
// from a further pass when it is read.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vlm::dos {

// What makes a host file the same file: the index of an image is kept while
// all of it is unchanged. (Not the change time: renaming another file over
// an image changes it, and the open image must stay readable then.)
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtime_sec = 0;
  std::int64_t mtime_nsec = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
FileIdentity identity_of(const struct stat& st);

// Whether an open file carries an ISO 9660 volume descriptor: "CD001" at
// sector 16 (offset 32769).
bool has_iso9660_signature(int fd);

class IsoImage {
 public:
  using Id = std::uint32_t;
  static constexpr Id root = 0;
  static constexpr Id none = 0xffffffffu;

  // Whether a file's contents are worth keeping from a pass, by its path in
  // the image as the index names it ("GAMES/FILES.BBS").
  using Wanted = std::function<bool(std::string_view path)>;

  struct Options {
    Wanted wanted;
    // Bytes of kept contents held at most (one file larger than this is
    // still read, alone).
    std::size_t content_cap = std::size_t{4} << 20;
    // A file larger than this is never read into memory: its read fails.
    std::size_t file_limit = std::size_t{16} << 20;
    // Bytes libarchive may read for one header: it reads a directory whole,
    // and a directory this large (some million names) has a damaged length.
    std::size_t directory_limit = std::size_t{64} << 20;
  };

  enum class OpenError {
    none,
    unreadable,  // the host file could not be opened or is not a regular file
    not_iso,     // no ISO 9660 volume descriptor
    damaged,     // an ISO 9660 signature, but a tree libarchive rejects, or truncated
  };

  // Opens and indexes the image at a host path; nothing on failure, with the
  // reason in `error` (and errno in `error_number` for `unreadable`).
  static std::unique_ptr<IsoImage> open(const std::string& host_path, Options options,
                                        OpenError& error, int& error_number);

  // Only open() makes one (the key keeps the constructor to it).
  class Key {
    friend class IsoImage;
    Key() = default;
  };
  IsoImage(Key, int fd, const FileIdentity& identity, Options options);
  // What open() would find without reading the tree: none, unreadable,
  // not_iso, or damaged for an image cut short.
  static OpenError probe(const std::string& host_path);

  ~IsoImage();
  IsoImage(const IsoImage&) = delete;
  IsoImage& operator=(const IsoImage&) = delete;

  // The identity the index was built for.
  const FileIdentity& identity() const { return identity_; }
  // Whether the open image file still has that identity (it was not
  // truncated or written to in place).
  bool unchanged() const;

  // The tree. Names are the primary names with any ";n" version and a
  // trailing point removed; children sort by their ASCII-upper-cased names,
  // then by the names themselves.
  bool is_directory(Id id) const { return (entries_[id].flags & flag_directory) != 0; }
  std::int64_t size(Id id) const { return entries_[id].size; }
  Id parent(Id id) const { return entries_[id].parent; }
  std::string_view name(Id id) const {
    return std::string_view(names_).substr(entries_[id].name_at, entries_[id].name_size);
  }
  std::span<const Id> children(Id dir) const;
  // The child of `dir` a name stands for: the exact name when present, else
  // the first whose upper-cased form matches; `none` when nothing matches.
  Id find(Id dir, std::string_view name) const;
  std::size_t entry_count() const { return entries_.size(); }

  // A file's whole contents: kept ones at once, others by a further pass.
  // Nothing when the image changed, a pass fails, or the file is too large.
  // A further pass for a wanted file also fetches the wanted files that
  // follow it in the order a walk of the tree meets them (directories in
  // name order, each one's files before its subdirectories), as far as the
  // cap allows: a conversion reads them in that order.
  std::shared_ptr<const std::string> contents(Id id);
  // Replaces the choice of kept files; later passes follow it.
  void set_wanted(Wanted wanted);

  struct Stats {
    std::size_t passes = 0;            // libarchive passes over the image so far
    std::uint64_t bytes_read = 0;      // bytes those passes read from the image
    std::size_t kept_bytes = 0;        // contents held now
    std::size_t index_bytes = 0;       // memory the index itself holds
  };
  Stats stats() const;

 private:
  struct Entry {
    std::int64_t size = 0;
    Id parent = root;
    std::uint32_t name_at = 0;
    std::uint16_t name_size = 0;
    std::uint8_t flags = 0;
    Id first_child = 0;  // directories: their children in children_
    std::uint32_t child_count = 0;
    Id data = none;  // a hard link: the entry whose data it shares
  };
  static constexpr std::uint8_t flag_directory = 1;
  static constexpr std::uint8_t flag_window = 2;  // to be read by the current pass

  class Pass;
  bool build();
  void sort_children();
  // The wanted files in walk order, from the index alone.
  void list_wanted();
  // One further pass: the contents of `owner`, and after it the wanted ones
  // that follow it in walk order, as far as the cap allows.
  std::shared_ptr<const std::string> fetch(Id owner);
  void keep(Id id, std::string contents);

  int fd_ = -1;
  FileIdentity identity_;
  Options options_;
  std::vector<Entry> entries_;
  std::string names_;
  std::vector<Id> children_;
  std::vector<Id> by_header_;  // the entry each header of a pass stands for
  std::vector<Id> wanted_walk_;                       // wanted files in walk order
  std::unordered_map<Id, std::uint32_t> wanted_at_;  // their places in it
  std::unordered_map<Id, std::shared_ptr<const std::string>> kept_;
  std::size_t kept_bytes_ = 0;
  std::size_t passes_ = 0;
  std::uint64_t bytes_read_ = 0;
};

}  // namespace vlm::dos
