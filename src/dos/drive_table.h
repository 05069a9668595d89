#pragma once
// The drive table: the entries of "drives/" in the home directory, one per
// drive letter, looked up once until the listing cache is dropped.
#include <array>
#include <optional>
#include <string>

namespace vlm::dos::detail {

enum class DriveKind {
  directory,  // a directory or a symbolic link to one
  image,      // a CD-ROM image file (not readable yet: the drive fails to open)
};

struct Drive {
  DriveKind kind = DriveKind::directory;
  std::string host_path;
};

// The names an entry of the drive table may have for a letter, in the order
// they are tried: "D", "d", "D:", "d:".
std::array<std::string, 4> drive_entry_names(char letter);
// The entry of the drive table for a letter (either case), if there is one.
std::optional<Drive> find_drive(char letter);
void drop_drive_table();

}  // namespace vlm::dos::detail
