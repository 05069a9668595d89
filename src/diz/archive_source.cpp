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

ArchiveSource::ArchiveSource(dos::File& file, std::int64_t byte_cap, std::int64_t length)
    : file_(file), byte_cap_(byte_cap), length_(length) {}

bool ArchiveSource::fill(std::int64_t at) {
  // A small archive gets a block its own size: one of the full size would
  // be cleared for each of thousands of archives.
  if (block_.empty()) block_.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(length_, 1, block_size)));
  // At least one byte is asked for, so a file whose reads all fail says so
  // even when it is empty.
  const std::size_t want = static_cast<std::size_t>(
      std::max<std::int64_t>(1, std::min<std::int64_t>(static_cast<std::int64_t>(block_.size()), length_ - at)));
  const std::size_t got = file_.read_at(at, block_.data(), want);
  if (got == 0) {
    // The file was shorter than its length said, or the read failed.
    read_failed_ = file_.failed();
    reached_end_ = !read_failed_;
    block_at_ = -1;
    return false;
  }
  block_at_ = at;
  block_bytes_ = got;
  return true;
}

std::span<const unsigned char> ArchiveSource::head() {
  if (length_ < 0) length_ = file_.length();
  if (length_ < 0) {
    read_failed_ = true;
    return {};
  }
  if (block_at_ != 0 && !fill(0)) return {};
  return std::span<const unsigned char>(block_.data(), block_bytes_);
}

int ArchiveSource::open(archive* a) {
  if (length_ < 0) length_ = file_.length();
  if (length_ < 0) {
    read_failed_ = true;
    archive_set_error(a, -1, "the archive's length cannot be had");
    return ARCHIVE_FATAL;
  }
  archive_read_set_callback_data(a, this);
  archive_read_set_read_callback(a, &ArchiveSource::read_cb);
  archive_read_set_skip_callback(a, &ArchiveSource::skip_cb);
  archive_read_set_seek_callback(a, &ArchiveSource::seek_cb);
  return archive_read_open1(a);
}

la_ssize_t ArchiveSource::read_cb(archive* a, void* self, const void** buffer) {
  auto& s = *static_cast<ArchiveSource*>(self);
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
  const bool held = s.block_at_ >= 0 && s.position_ >= s.block_at_ &&
                    s.position_ < s.block_at_ + static_cast<std::int64_t>(s.block_bytes_);
  if (!held && !s.fill(s.position_)) {
    if (s.read_failed_) {
      archive_set_error(a, -1, "the archive cannot be read");
      return ARCHIVE_FATAL;
    }
    return 0;
  }
  const std::size_t from = static_cast<std::size_t>(s.position_ - s.block_at_);
  const std::size_t give =
      static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(s.block_bytes_ - from), left_in_cap));
  *buffer = s.block_.data() + from;
  s.position_ += static_cast<std::int64_t>(give);
  s.handed_ += static_cast<std::int64_t>(give);
  return static_cast<la_ssize_t>(give);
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
