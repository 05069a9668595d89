#pragma once
// The drive table: for each letter, a drive bound in code, else the entry of
// "drives/" in the home directory, looked up once until the listing cache is
// dropped.
#include <array>
#include <memory>
#include <string>

#include "dos/internal/drive.h"

namespace vlm::dos::detail {

// The names an entry of the drive table may have for a letter, in the order
// they are tried: "D", "d", "D:", "d:".
std::array<std::string, 4> drive_entry_names(char letter);

// The drive a host path stands for: a folder drive for a directory (links
// followed), an image drive for a regular file, nothing otherwise.
std::unique_ptr<Drive> make_drive(const std::string& host_path);

class DriveTable {
 public:
  // A letter bound in code: `drive` is empty when `source` is no drive.
  struct Binding {
    bool active = false;
    std::string source;
    std::unique_ptr<Drive> drive;
  };

  // The drive of a letter (either case), or nullptr when it has none.
  Drive* find(char letter, const std::string& home);
  // The binding of a letter (either case); nullptr for a character that is
  // not a letter.
  Binding* binding(char letter);
  // The entries of drives/ are looked up again when next asked for.
  void forget_entries();

 private:
  struct Slot {
    bool looked_up = false;
    std::unique_ptr<Drive> drive;
  };
  std::array<Slot, 26> entries_;
  std::array<Binding, 26> bound_;
};

// The drive of a letter in the current state's table, or nullptr.
Drive* find_drive(char letter);
void drop_drive_table();

}  // namespace vlm::dos::detail
