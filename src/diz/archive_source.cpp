#include "diz/archive_source.h"

#include <algorithm>
#include <cstdio>

namespace vlm::diz {

namespace {

// One read hands libarchive at most this much, so the cap is checked often
// and a format that decompresses as it reads asks again soon.
constexpr std::size_t block_size = 64 * 1024;

}  // namespace

void ArchiveFree::operator()(archive* a) const { archive_read_free(a); }

ArchiveSource::ArchiveSource(dos::File& file, std::int64_t byte_cap) : file_(file), byte_cap_(byte_cap) {}

int ArchiveSource::open(archive* a) {
  length_ = file_.length();
  if (length_ < 0) {
    read_failed_ = true;
    archive_set_error(a, -1, "the archive's length cannot be had");
    return ARCHIVE_FATAL;
  }
  block_.resize(block_size);
  archive_read_set_callback_data(a, this);
  archive_read_set_read_callback(a, &ArchiveSource::read_cb);
  archive_read_set_skip_callback(a, &ArchiveSource::skip_cb);
  archive_read_set_seek_callback(a, &ArchiveSource::seek_cb);
  return archive_read_open1(a);
}

la_ssize_t ArchiveSource::read_cb(archive* a, void* self, const void** buffer) {
  auto& s = *static_cast<ArchiveSource*>(self);
  *buffer = s.block_.data();
  if (s.position_ >= s.length_) {
    s.reached_end_ = true;
    return 0;
  }
  const std::int64_t left_in_cap = s.byte_cap_ - s.handed_;
  if (left_in_cap <= 0) {
    s.over_cap_ = true;
    archive_set_error(a, -1, "more of the archive asked for than is read of one");
    return ARCHIVE_FATAL;
  }
  const std::size_t want = static_cast<std::size_t>(
      std::min<std::int64_t>({static_cast<std::int64_t>(s.block_.size()), s.length_ - s.position_, left_in_cap}));
  const std::size_t got = s.file_.read_at(s.position_, s.block_.data(), want);
  if (got == 0) {
    // The file was shorter than its length said, or the read failed.
    s.read_failed_ = s.file_.failed();
    s.reached_end_ = !s.read_failed_;
    if (s.read_failed_) {
      archive_set_error(a, -1, "the archive cannot be read");
      return ARCHIVE_FATAL;
    }
    return 0;
  }
  s.position_ += static_cast<std::int64_t>(got);
  s.handed_ += static_cast<std::int64_t>(got);
  return static_cast<la_ssize_t>(got);
}

la_int64_t ArchiveSource::skip_cb(archive*, void* self, la_int64_t request) {
  auto& s = *static_cast<ArchiveSource*>(self);
  if (request <= 0) return 0;
  const std::int64_t step = std::min<std::int64_t>(request, std::max<std::int64_t>(0, s.length_ - s.position_));
  s.position_ += step;
  return step;
}

la_int64_t ArchiveSource::seek_cb(archive*, void* self, la_int64_t offset, int whence) {
  auto& s = *static_cast<ArchiveSource*>(self);
  std::int64_t base = 0;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = s.position_; break;
    case SEEK_END: base = s.length_; break;
    default: return ARCHIVE_FATAL;
  }
  // Overflow-safe: offsets beyond the file are refused, not wrapped.
  if (offset < -base || offset > s.length_ - base) return ARCHIVE_FATAL;
  s.position_ = base + offset;
  return s.position_;
}

}  // namespace vlm::diz
