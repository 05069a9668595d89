#include "dos/internal/directory_reader.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "dos/internal/state.h"

namespace vlm::dos::detail {

namespace {

// Large enough for a directory of a few hundred names in one read.
constexpr std::size_t buffer_size = 64 * 1024;

// Buffers of readers gone or done, kept for the next ones (a walk reads one
// directory after the other).
std::vector<std::unique_ptr<char[]>>& spare_buffers() {
  static std::vector<std::unique_ptr<char[]>> spare;
  return spare;
}

void give_back(std::unique_ptr<char[]>& buffer) {
  if (buffer && spare_buffers().size() < 8) spare_buffers().push_back(std::move(buffer));
  buffer.reset();
}

}  // namespace

DirectoryReader::DirectoryReader(int fd) : fd_(fd), types_hidden_(state().switches.listed_types_hidden) {}

DirectoryReader::~DirectoryReader() { give_back(buffer_); }

bool DirectoryReader::next(std::string_view& name, std::uint8_t& type) {
  if (!buffer_) {
    std::vector<std::unique_ptr<char[]>>& spare = spare_buffers();
    if (spare.empty()) {
      buffer_ = std::make_unique_for_overwrite<char[]>(buffer_size);
    } else {
      buffer_ = std::move(spare.back());
      spare.pop_back();
    }
  }
  if (!started_) ++state().listings.held_reads;
  started_ = true;
  if (at_ >= end_) {
    if (error_ != 0) return false;
    ssize_t n;
    do {
      n = ::getdents64(fd_, buffer_.get(), buffer_size);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      error_ = n < 0 ? errno : 0;
      at_ = end_ = 0;
      // A reader read to its end holds no buffer while its directory stays
      // open: a walk holds every directory on its way down, and their
      // buffers would be taken from the heap and given back to the system
      // again for every branch of a deep tree.
      give_back(buffer_);
      return false;
    }
    at_ = 0;
    end_ = static_cast<std::size_t>(n);
  }
  const char* record = buffer_.get() + at_;
  unsigned short length = 0;
  std::memcpy(&length, record + offsetof(struct dirent64, d_reclen), sizeof length);
  const char* text = record + offsetof(struct dirent64, d_name);
  name = std::string_view(text, ::strnlen(text, length - offsetof(struct dirent64, d_name)));
  type = types_hidden_ ? std::uint8_t{DT_UNKNOWN} : static_cast<std::uint8_t>(record[offsetof(struct dirent64, d_type)]);
  at_ += length;
  return true;
}

bool DirectoryReader::rewind() {
  at_ = end_ = 0;
  error_ = 0;
  if (!started_) return true;
  started_ = false;
  return ::lseek(fd_, 0, SEEK_SET) == 0;
}

}  // namespace vlm::dos::detail
