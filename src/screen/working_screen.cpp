/*
 * Lays out the working screens and runs their message line, input fields and command menu.
 * Messages and input fields pick their own colours and end by restoring the window colours, so the
 * caller can go on drawing labels.
 */
#include "screen/working_screen.h"

#include "screen/color_scheme.h"
#include "screen/editors.h"
#include "screen/frames.h"
#include "screen/menus.h"
#include "screen/primitives.h"
#include "screen/speaker.h"
#include "text/text.h"

namespace vlm {

void draw_working_screen(std::string_view title, int title_col,
                         std::span<const std::string_view> labels) {
  open_working_window(title, title_col);
  int row = 2;
  // The lower box starts at row 9, so more than seven labels would run into it.
  for (std::string_view label : labels) put_at(row++, 3, label);
  draw_box(9, 2, 10, 74);
  put_at(message_row, 3, "Message : ");
}

std::string fit_message(std::string_view text) {
  return std::string(text.substr(0, static_cast<std::size_t>(message_width)));
}

void show_error(std::string_view text) {
  set_fore(color_scheme.warning_fore);
  set_back(color_scheme.warning_back);
  put_at(message_row, message_col, fit_message(text));
  beep(machine_speed.beep_length);
  pause();
  erase_message();
}

void show_success(std::string_view text) {
  // Without this a shorter text would leave the tail of an older message behind it.
  erase_message();
  set_fore(color_scheme.message_fore);
  set_back(color_scheme.message_back);
  put_at(message_row, message_col, fit_message(text));
  beep(machine_speed.beep_length);
  use_window_colours();
}

void blank_message_line(int width) { put_at(message_row, message_col, blanks(width)); }

void erase_message() {
  use_window_colours();
  blank_message_line(message_width);
}

bool edit_upper_field(int row, int col, std::string& value, int width, int blank_cells) {
  use_field_colours();
  put_at(row, col, blanks(blank_cells));
  const int typed = edit_string(row, col, value, width);
  use_window_colours();
  // Drawn on both paths, so the caller has to put the value back on the screen.
  put_at(row, col, blanks(blank_cells));
  if (typed == 0) return false;
  upper_case(value);
  return true;
}

void run_screen_menu(int row, int col, std::span<const std::string_view> items,
                     const std::function<bool(int choice)>& act) {
  int reset = 1;
  for (;;) {
    const int choice = pull_down(row, col, items, 1, reset);
    // pull_down's selection is shared with its other callers, hence the reset on the first pass
    // only.
    reset = 0;
    if (act(choice)) return;
  }
}

}  // namespace vlm
