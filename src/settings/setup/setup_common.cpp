/*
 * Draws the start of a setup screen and its save failure, setting colours from color_scheme before
 * each text.
 */
#include "settings/setup/setup_common.h"

#include <string>

#include "screen/color_scheme.h"
#include "screen/frames.h"
#include "screen/primitives.h"
#include "screen/speaker.h"
#include "screen/working_window.h"

namespace vlm::setup {

void open_screen(std::string_view status_line, std::string_view title, int title_col) {
  set_back(color_scheme.menu_border_back);
  set_fore(color_scheme.menu_fore);
  put_at(25, 2, status_line);

  open_working_window(title, title_col);
}

void show_save_error(std::string_view message, int blanks) {
  set_fore(color_scheme.warning_fore);
  set_back(color_scheme.warning_back);
  beep(machine_speed.beep_length);
  put_at(21, 6, message);
  pause();
  use_window_colours();
  // The window colours are set first, so the blanks also erase the warning background; the
  // directory screen passes 65 for its 64-character message.
  put_at(21, 6, std::string(static_cast<std::size_t>(blanks), ' '));
}

}  // namespace vlm::setup
