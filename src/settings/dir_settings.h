#pragma once
// The directory settings record: six text slots of 31 bytes and a reserved area.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vlm {

constexpr int slot_bytes = 31;
constexpr int slot_chars = 30;
constexpr int dir_settings_bytes = 392;
constexpr int reserved_bytes = 206;

using Slot = std::array<char, slot_bytes>;

struct DirSettings {
  Slot home_dir{};
  Slot cdrom_drive{' '};
  Slot script_dir{};
  Slot log_dir{};
  Slot editor{' '};
  Slot descr_name{'F', 'I', 'L', 'E', 'S', '.', 'B', 'B', 'S'};
  std::array<std::uint8_t, reserved_bytes> reserved{};
};

extern DirSettings dir_settings;

// The text of a slot, up to its terminator.
std::string slot_text(const Slot& slot);
// String copy into a slot: at most 30 characters and the terminator; the
// bytes after the terminator stay as they were.
void set_slot(Slot& slot, std::string_view text);

}  // namespace vlm
