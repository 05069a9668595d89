#pragma once
// DOS-style directory search (find first / find next) over DOS paths.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/reasons.h"

namespace vlm::dos {

// DOS attribute bits as the directory search uses them.
constexpr std::uint8_t attr_read_only = 0x01;
constexpr std::uint8_t attr_hidden = 0x02;
constexpr std::uint8_t attr_system = 0x04;
constexpr std::uint8_t attr_directory = 0x10;
constexpr std::uint8_t attr_archive = 0x20;

struct FindEntry {
  std::string name;  // upper-cased 8.3 name as DOS shows it
  std::uint8_t attributes = 0;
  std::int64_t size = 0;
  // The host file the entry reaches, links followed (0 for "." and ".."):
  // entries reaching the same directory have the same pair.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// One directory search (find first / find next). Each level of a recursive
// walk holds its own Search; searches never disturb each other.
class Search {
 public:
  // Pattern is a DOS path whose last component may hold * and ?, e.g.
  // "D:\GAMES\*." (names without extension). With attr_directory in
  // `attributes`, directories are returned as well as ordinary files;
  // hidden and system entries only when asked for. "." and ".." come
  // first, then names in byte order. Returns false when nothing matches.
  bool first(std::string_view pattern, std::uint8_t attributes, FindEntry& out);
  bool next(FindEntry& out);
  // Why the last first() found nothing when its directory could not be
  // listed; the default Failure when it was listed.
  const Failure& failure() const { return failure_; }

 private:
  // Lists what matches into entries_; false when the directory cannot be
  // listed.
  bool list(std::string_view pattern, std::uint8_t attributes);

  Failure failure_;
  std::vector<FindEntry> entries_;
  std::size_t position_ = 0;
};

}  // namespace vlm::dos
