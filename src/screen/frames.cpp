/*
 * Draws the screen frame, boxes and menu item lines from the characters and colours in
 * color_scheme. The screen frame sets its own colours and puts the old attribute back, while boxes
 * and items are drawn in the colours the caller has set.
 */
#include "screen/frames.h"

#include <string>

#include "platform/platform.h"
#include "screen/color_scheme.h"
#include "screen/primitives.h"

namespace vlm {

namespace {

// Lines are built in 80-byte buffers: at most 77 inner cells between two
// corners, at most 79 trailing blanks of an item.
constexpr int max_inner_width = 77;
constexpr int max_item_pad = 79;

char low_byte(std::int16_t word) { return static_cast<char>(word & 0xFF); }

// The vertical border is stored as a two-byte text, low byte first.
std::string vertical_text() {
  // The default 179 is 0x00B3 and gives the single byte 0xB3. A nonzero high byte adds a second
  // character; a zero low byte ends the text at once, so no side is drawn.
  const auto word = static_cast<std::uint16_t>(color_scheme.box_vertical);
  std::string s;
  const char lo = static_cast<char>(word & 0xFF);
  const char hi = static_cast<char>(word >> 8);
  if (lo != '\0') {
    s += lo;
    if (hi != '\0') s += hi;
  }
  return s;
}

std::string edge_line(std::int16_t left, std::int16_t right, int inner) {
  std::string line(1, low_byte(left));
  // inner must not be negative, as the cast would turn it into a huge length; draw_box limits it
  // beforehand.
  line.append(static_cast<std::size_t>(inner), low_byte(color_scheme.box_horizontal));
  line += low_byte(right);
  return line;
}

}  // namespace

void draw_screen_frame(std::string_view title) {
  const std::uint16_t saved = screen.attribute;
  const std::string blanks(screen_cols, ' ');
  set_back(color_scheme.title_back);
  set_fore(color_scheme.title_fore);
  goto_rc(1, 1);
  put_text(blanks);
  // Half the visible length is taken off the middle column: a title of 20 characters starts 10
  // columns before half_columns. Text after a NUL does not count.
  goto_rc(1, screen.half_columns - static_cast<int>(until_nul(title).size() / 2));
  put_text(title);
  goto_rc(2, 1);
  put_text(blanks);

  set_fore(color_scheme.window_fore);
  set_back(color_scheme.window_back);
  const std::string side = vertical_text();
  // Rows 1 and 2 belong to the title and row 25 to the bottom bar, which leaves 3 to 24 for the
  // sides.
  for (int row = 3; row <= 24; ++row) {
    goto_rc(row, 1);
    put_text(side);
    goto_rc(row, screen_cols);
    put_text(side);
  }

  set_back(color_scheme.menu_border_back);
  goto_rc(25, 1);
  put_text(blanks);
  screen.attribute = saved;
}

// The sizes are those of the inside, so the box covers inner_height + 2 rows and w + 2 columns.
// Code that saves the screen below it has to allow for the border.
void draw_box(int top, int left, int inner_height, int inner_width) {
  int w = inner_width;
  if (w < 0) w = 0;
  if (w > max_inner_width) w = max_inner_width;
  goto_rc(top, left);
  put_text(edge_line(color_scheme.box_top_left, color_scheme.box_top_right, w));
  const std::string side = vertical_text();
  for (int i = 1; i <= inner_height; ++i) {
    goto_rc(top + i, left);
    put_text(side);
    goto_rc(top + i, left + w + 1);
    put_text(side);
  }
  // A negative height counts as 0, which puts the bottom edge directly below the top one.
  goto_rc(top + (inner_height > 0 ? inner_height : 0) + 1, left);
  put_text(edge_line(color_scheme.box_bottom_left, color_scheme.box_bottom_right, w));
}

void put_item(int row, int col, std::string_view text, int pad) {
  // One blank of the padding is already spent in front of the text, so the line fills text length
  // + pad cells. A text of 4 with pad 6 gives 1 + 4 + 5 = 10.
  int blanks = pad - 1;
  if (blanks < 0) blanks = 0;
  if (blanks > max_item_pad) blanks = max_item_pad;
  goto_rc(row, col);
  put_text(" ");
  put_text(text);
  put_text(std::string(static_cast<std::size_t>(blanks), ' '));
}

}  // namespace vlm
