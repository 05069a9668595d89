#pragma once
// The names of a directory read straight from its descriptor with
// getdents64, so that reading one costs its reads and nothing else (no
// stream around the descriptor, no stat or fcntl of its own).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace vlm::dos::detail {

class DirectoryReader {
 public:
  // Reads through `fd`, which stays the caller's.
  explicit DirectoryReader(int fd);
  ~DirectoryReader();
  DirectoryReader(DirectoryReader&&) noexcept = default;
  DirectoryReader& operator=(DirectoryReader&&) noexcept = default;

  // The next entry ("." and ".." included); false at the end or on an error.
  bool next(std::string_view& name, std::uint8_t& type);
  // errno of a read that failed, 0 when the end was reached.
  int error() const { return error_; }
  // From the first entry again; false when the descriptor will not seek.
  bool rewind();

 private:
  int fd_;
  // Every entry gives DT_UNKNOWN (a test's switch, taken once per reader).
  bool types_hidden_;
  std::unique_ptr<char[]> buffer_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  bool started_ = false;
  int error_ = 0;
};

}  // namespace vlm::dos::detail
