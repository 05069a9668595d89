/*
 * Holds the directory settings and copies text between strings and fixed slots.
 */
#include "settings/dir_settings.h"

#include <algorithm>

namespace vlm {

DirSettings dir_settings;

std::string slot_text(const Slot& slot) {
  auto end = std::find(slot.begin(), slot.end(), '\0');
  return std::string(slot.begin(), end);
}

void set_slot(Slot& slot, std::string_view text) {
  std::size_t n = std::min<std::size_t>(text.size(), slot_chars);
  std::copy_n(text.begin(), n, slot.begin());
  // n is at most 30, the slot's last index.
  slot[n] = '\0';
}

}  // namespace vlm
