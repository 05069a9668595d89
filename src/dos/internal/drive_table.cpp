/*
 * Finds the drive behind a letter: a binding made in code comes first, else a host entry under
 * "drives/" is turned into a drive by its file type. The outcome, even a miss, stays in the
 * letter's slot until the entries are forgotten. The table owns the drives; callers get plain
 * pointers.
 */
#include "dos/internal/drive_table.h"

#include <sys/stat.h>

#include "dos/image/image_drive.h"
#include "dos/internal/folder_drive.h"
#include "dos/internal/host_names.h"
#include "dos/internal/state.h"
#include "text/text.h"

namespace vlm::dos::detail {
namespace {

// 0..25 for a letter of either case, -1 for anything else.
int letter_index(char letter) {
  const char upper = ascii_upper(letter);
  return upper >= 'A' && upper <= 'Z' ? upper - 'A' : -1;
}

}  // namespace

std::array<std::string, 4> drive_entry_names(char letter) {
  const std::string upper = fold(std::string_view(&letter, 1));
  // Setting bit 0x20 lowers an ASCII letter: 'D' (0x44) becomes 'd' (0x64).
  const std::string lower(1, static_cast<char>(upper[0] | 0x20));
  return {upper, lower, upper + ":", lower + ":"};
}

std::unique_ptr<Drive> make_drive(const std::string& host_path) {
  struct stat st {};
  if (::stat(host_path.c_str(), &st) != 0) return nullptr;
  if (S_ISDIR(st.st_mode)) return make_folder_drive(host_path);
  if (S_ISREG(st.st_mode)) return make_image_drive(host_path);
  return nullptr;
}

Drive* DriveTable::find(char letter, const std::string& home) {
  const int i = letter_index(letter);
  if (i < 0) return nullptr;
  const std::size_t at = static_cast<std::size_t>(i);
  // An active binding hides the entry even when its drive is empty; the answer is then nullptr.
  if (bound_[at].active) return bound_[at].drive.get();
  Slot& slot = entries_[at];
  if (slot.looked_up) return slot.drive.get();
  // Set before the tries, so a letter without an entry costs the host calls once.
  slot.looked_up = true;
  const std::string table = join(home, "drives");
  for (const std::string& entry : drive_entry_names(static_cast<char>('A' + i))) {
    slot.drive = make_drive(join(table, entry));
    if (slot.drive) break;
  }
  return slot.drive.get();
}

DriveTable::Binding* DriveTable::binding(char letter) {
  const int i = letter_index(letter);
  return i < 0 ? nullptr : &bound_[static_cast<std::size_t>(i)];
}

// Destroys the drives looked up, so pointers find() gave to them must not be used afterwards;
// bindings stay.
void DriveTable::forget_entries() {
  for (Slot& s : entries_) s = Slot{};
}

Drive* find_drive(char letter) {
  State& s = state();
  return s.drives.find(letter, s.home);
}

void drop_drive_table() {
  State& s = state();
  s.drives.forget_entries();
  ++s.generation;
}

}  // namespace vlm::dos::detail
