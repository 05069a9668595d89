#pragma once
// A file of the DOS layer as libarchive's input: reads, seeks and skips go
// through the open file (pread at the source's own position), never through
// a host path, so a folder drive and an image drive are read alike. The
// bytes handed to libarchive are capped, so no archive can make it read
// more than that, whatever its headers claim.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <archive.h>

#include "dos/files.h"

namespace vlm::diz {

struct ArchiveFree {
  void operator()(archive* a) const;
};
using ArchiveHandle = std::unique_ptr<archive, ArchiveFree>;

class ArchiveSource {
 public:
  // `length` is the file's length when the caller knows it already.
  ArchiveSource(dos::File& file, std::int64_t byte_cap, std::int64_t length = -1);
  ArchiveSource(const ArchiveSource&) = delete;
  ArchiveSource& operator=(const ArchiveSource&) = delete;

  // The file's first bytes (fewer when it is shorter), read once: the block
  // libarchive is handed first. Empty when the file cannot be read.
  std::span<const unsigned char> head();

  // Sets the callbacks on `a` (its formats chosen) and opens it: the result
  // of archive_read_open1. The source must outlive the archive's use.
  int open(archive* a);

  // The file's length could not be had or a read of it failed.
  bool read_failed() const { return read_failed_; }
  // libarchive asked for more than the cap allows.
  bool over_cap() const { return over_cap_; }
  // A read found the end of the file with nothing left to give.
  bool reached_end() const { return reached_end_; }

 private:
  static la_ssize_t read_cb(archive* a, void* self, const void** buffer);
  static la_int64_t skip_cb(archive* a, void* self, la_int64_t request);
  static la_int64_t seek_cb(archive* a, void* self, la_int64_t offset, int whence);

  dos::File& file_;
  std::int64_t byte_cap_;
  std::int64_t length_ = -1;
  std::int64_t position_ = 0;
  std::int64_t handed_ = 0;
  // The block read last and where it lies: libarchive goes back to the
  // start of a small archive more than once, which is then not read again.
  std::vector<unsigned char> block_;
  std::int64_t block_at_ = -1;
  std::size_t block_bytes_ = 0;
  // Fills the block from `at` on; false (noted) when nothing came.
  bool fill(std::int64_t at);
  bool read_failed_ = false;
  bool over_cap_ = false;
  bool reached_end_ = false;
};

}  // namespace vlm::diz
