/*
 * Draws the shared parts of a setup screen: open_screen leaves its window current, show_save_error
 * writes inside it, and leave_screen gives the whole screen back.
 */
#include "settings/setup_common.h"

#include <string>

#include "screen/color_scheme.h"
#include "screen/frames.h"
#include "screen/primitives.h"
#include "screen/speaker.h"

namespace vlm::setup {

void put_at(int row, int col, std::string_view text) {
  goto_rc(row, col);
  put_text(text);
}

void open_screen(std::string_view status_line, std::string_view title, int title_col) {
  set_back(color_scheme.menu_border_back);
  set_fore(color_scheme.menu_fore);
  put_at(25, 2, status_line);

  // From here rows count from the window's top, so the status line on row 25 has to come first.
  set_window(3, 2, 24, 79);
  set_back(color_scheme.window_back);
  clear_window();
  set_fore(color_scheme.window_fore);
  draw_box(1, 1, 20, 76);
  put_at(1, title_col, title);
}

void use_window_colours() {
  set_fore(color_scheme.window_fore);
  set_back(color_scheme.window_back);
}

void use_select_colours() {
  set_fore(color_scheme.menu_sel_fore);
  set_back(color_scheme.menu_sel_back);
}

void show_save_error(std::string_view message, int blanks) {
  set_fore(color_scheme.warning_fore);
  set_back(color_scheme.warning_back);
  beep(machine_speed.beep_length);
  // Window row 21 is screen row 23.
  put_at(21, 6, message);
  pause();
  use_window_colours();
  put_at(21, 6, std::string(static_cast<std::size_t>(blanks), ' '));
}

void leave_screen() {
  use_window_colours();
  clear_window();
  // Widened only after the clear, which therefore blanks just the window.
  set_window(1, 1, 25, 80);
  draw_screen_frame(program_title);
}

}  // namespace vlm::setup
