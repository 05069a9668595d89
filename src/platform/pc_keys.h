#pragma once
// Keys as the PC keyboard service gives them (character code, scan code), and
// the key values the menus and setup screens dispatch on.
#include <cstdint>

namespace vlm {

// A key as the PC keyboard service gives it.
struct Key {
  std::uint8_t ch = 0;    // character code, 0 for keys without one
  std::uint8_t scan = 0;  // PC scan code
  friend bool operator==(const Key&, const Key&) = default;
};

namespace keys {
inline constexpr Key enter{13, 28};
inline constexpr Key esc{27, 1};
inline constexpr Key backspace{8, 14};
inline constexpr Key tab{9, 15};
inline constexpr Key back_tab{0, 15};
inline constexpr Key up{0, 72};
inline constexpr Key down{0, 80};
inline constexpr Key left{0, 75};
inline constexpr Key right{0, 77};
inline constexpr Key home{0, 71};
inline constexpr Key end{0, 79};
inline constexpr Key pgup{0, 73};
inline constexpr Key pgdn{0, 81};
inline constexpr Key ins{0, 82};
inline constexpr Key del{0, 83};
inline constexpr Key f10{0, 68};
inline constexpr Key f11{0, 133};
inline constexpr Key f12{0, 134};
inline constexpr Key alt_s{0, 31};
// Arrows with Alt or Ctrl have codes of their own; with Shift they are the
// plain arrows.
inline constexpr Key alt_up{0, 152};
inline constexpr Key alt_down{0, 160};
inline constexpr Key alt_left{0, 155};
inline constexpr Key alt_right{0, 157};
inline constexpr Key ctrl_up{0, 141};
inline constexpr Key ctrl_down{0, 145};
inline constexpr Key ctrl_left{0, 115};
inline constexpr Key ctrl_right{0, 116};
inline constexpr Key f(int n) { return Key{0, static_cast<std::uint8_t>(58 + n)}; }
}  // namespace keys

// A key value: the character code when it is not 0, else the scan code. So a
// typed capital H, K, M, P or D has the value of Up, Left, Right, Down or F10,
// and the screens that dispatch on values treat it as that key.
using KeyCode = int;
constexpr KeyCode key_code(Key k) { return k.ch != 0 ? k.ch : k.scan; }

inline constexpr KeyCode key_backspace = key_code(keys::backspace);  // 8
inline constexpr KeyCode key_enter = key_code(keys::enter);          // 13
inline constexpr KeyCode key_esc = key_code(keys::esc);              // 27
inline constexpr KeyCode key_alt_s = key_code(keys::alt_s);          // 31
inline constexpr KeyCode key_f10 = key_code(keys::f10);              // 68
inline constexpr KeyCode key_up = key_code(keys::up);                // 72
inline constexpr KeyCode key_left = key_code(keys::left);            // 75
inline constexpr KeyCode key_right = key_code(keys::right);          // 77
inline constexpr KeyCode key_down = key_code(keys::down);            // 80

}  // namespace vlm
