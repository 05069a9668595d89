#pragma once
// One-line field editors for text and numbers.
#include <cstdint>
#include <string>

namespace vlm {

// The cursor shape in effect at start-up; editors show the cursor with it.
extern std::uint16_t saved_cursor_shape;

// Returns the number of characters entered; 0 (destination unchanged) for
// Esc or Enter on an empty field. The destination receives at most `width`
// characters.
int edit_string(int row, int col, std::string& dest, int width);
std::int16_t edit_int(int row, int col, std::int16_t current, int width);
int show_int(int row, int col, int fore, int back, std::int16_t value, int width);

}  // namespace vlm
