/*
 * Writes text into the current window, switches between two colour pairs, and opens and leaves the
 * working window by changing the shared drawing state.
 */
#include "screen/working_window.h"

#include "screen/color_scheme.h"
#include "screen/frames.h"
#include "screen/primitives.h"

namespace vlm {

void put_at(int row, int col, std::string_view text) {
  goto_rc(row, col);
  put_text(text);
}

void use_window_colours() {
  set_fore(color_scheme.window_fore);
  set_back(color_scheme.window_back);
}

void use_field_colours() {
  set_fore(color_scheme.menu_sel_fore);
  set_back(color_scheme.menu_sel_back);
}

void open_working_window(std::string_view title, int title_col) {
  set_window(3, 2, 24, 79);
  set_back(color_scheme.window_back);
  clear_window();
  set_fore(color_scheme.window_fore);
  draw_box(1, 1, 20, 76);
  put_at(1, title_col, title);
}

void leave_working_window() {
  use_window_colours();
  // Must run before the window is widened, or it would blank the whole screen.
  clear_window();
  set_window(1, 1, 25, 80);
  draw_screen_frame(program_title);
}

}  // namespace vlm
