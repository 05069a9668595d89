#pragma once
// The one colour text screen of 80x25 cells and its drawing state.
#include <cstdint>
#include <string>
#include <string_view>

#include "text/text.h"

namespace vlm {

struct ScreenState {
  // Current window, inclusive, 0-based screen coordinates.
  std::int16_t win_top = 0, win_left = 0, win_bottom = 0, win_right = 0;
  // Output position, 0-based absolute; out_col may pass 79 while text runs on.
  std::int16_t out_row = 0, out_col = 0;
  // High byte: the attribute of every cell written; low byte always 0.
  std::uint16_t attribute = 0;
  std::int16_t blink_enabled = 0;
  std::int16_t cursor_tracking = 0;
  std::int16_t half_columns = 0;
};

extern ScreenState screen;

// 0: text screen ready; -1: display refused (video_refusal() says why).
int check_video();
const std::string& video_refusal();
// What check_video found forgotten, as in a new process.
void forget_video_check();


void set_window(int top, int left, int bottom, int right);
void goto_rc(int row, int col);
void set_fore(int colour);
void set_back(int colour);
// Writes up to the first NUL (or the end) at the output position, running on
// into the next row past column 80; cells past the screen's end are dropped.
void put_text(std::string_view text);
void clear_window();
void cursor_follow(int flag);
void place_cursor();
std::uint16_t set_cursor_shape(std::uint16_t shape);
void set_blink(int flag);

}  // namespace vlm
