#pragma once
// The working window every screen draws in: screen rows 3 to 24, columns 2
// to 79, inside the side borders of the screen frame.
#include <string_view>

namespace vlm {

// Text at a position of the current window.
void put_at(int row, int col, std::string_view text);
// window_fore on window_back: labels, values, frames.
void use_window_colours();
// menu_sel_fore on menu_sel_back: the field being edited, the current cell.
void use_field_colours();
// The working window made current, cleared in the window colours and framed,
// with `title` on its top frame line at column `title_col`.
void open_working_window(std::string_view title, int title_col);
// Clears the working window and gives back the whole screen with the title line.
void leave_working_window();

}  // namespace vlm
