#pragma once
// Menu bar and pull-down menus.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace vlm {

// What the menus remember for the whole run.
struct MenuState {
  std::int16_t bar_selection = 0;    // the menu bar's selected item
  std::int16_t menu_selection = 0;   // pull_down's, shared by all its callers
  std::int16_t menu_selection2 = 0;  // pull_down2's, shared by its callers
  std::int16_t bar_col = 0;          // screen column of the bar's selected item
};
extern MenuState menu_state;
// Each of them by its own name as well.
inline std::int16_t& bar_selection = menu_state.bar_selection;
inline std::int16_t& menu_selection = menu_state.menu_selection;
inline std::int16_t& menu_selection2 = menu_state.menu_selection2;
inline std::int16_t& bar_col = menu_state.bar_col;

// Waits for a key through the platform.
Key wait_key();

using ItemTable = std::span<const std::string_view>;

// What a menu returns: the index of the chosen item, or one of the values
// below for a key that closed it without a choice.
using MenuChoice = int;
inline constexpr MenuChoice menu_esc = -1;  // pull-down closed with Esc
// menu_bar also returns key_f10; pull_down also returns key_left or key_right.

// Returns the chosen item's index or key_f10; sets bar_col. `preset` is a key
// value acted on before the keyboard is read (0 for none).
MenuChoice menu_bar(int row, int col, ItemTable items, std::span<const std::int16_t> skip,
                    KeyCode preset);
// Returns the chosen index, menu_esc, key_left or key_right.
MenuChoice pull_down(int row, int col, ItemTable items, int save, int reset);
MenuChoice pull_down2(int row, int col, ItemTable items, int save, int reset);

// A saved block of height x width cells; empty when memory was short.
using SavedRect = std::vector<std::uint16_t>;
SavedRect save_rect(int row, int col, int height, int width);
int restore_rect(int row, int col, int height, int width, const SavedRect& block);

}  // namespace vlm
