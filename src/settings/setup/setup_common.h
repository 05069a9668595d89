#pragma once
// Pieces both setup screens draw with.
#include <string_view>

namespace vlm::setup {

// The status line on screen row 25, then the framed working window (screen
// rows 3 to 24) with the screen's title on its top frame line at `title_col`;
// the working window stays the current window.
void open_screen(std::string_view status_line, std::string_view title, int title_col);
// The save failure on window row 21: shown with a beep for a pause, then
// erased with `blanks` blanks in the window colours.
void show_save_error(std::string_view message, int blanks);

}  // namespace vlm::setup
