#pragma once
// Menu bar and pull-down menus.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace vlm {

extern std::int16_t bar_selection;
extern std::int16_t menu_selection;
extern std::int16_t menu_selection2;
extern std::int16_t bar_col;

// The number menus and setup screens dispatch on: the character code when it
// is not 0, else the scan code.
int key_code(Key k);
// Waits for a key through the platform.
Key wait_key();

using ItemTable = std::span<const std::string_view>;

// Returns the chosen item's index or 68 (F10); sets bar_col.
int menu_bar(int row, int col, ItemTable items, std::span<const std::int16_t> skip, int preset);
// Returns the chosen index, -1 (Esc), 75 (Left) or 77 (Right).
int pull_down(int row, int col, ItemTable items, int save, int reset);
int pull_down2(int row, int col, ItemTable items, int save, int reset);

// A saved block of height x width cells; empty when memory was short.
using SavedRect = std::vector<std::uint16_t>;
SavedRect save_rect(int row, int col, int height, int width);
int restore_rect(int row, int col, int height, int width, const SavedRect& block);

}  // namespace vlm
