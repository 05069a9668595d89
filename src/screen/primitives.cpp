/*
 * Turns window-relative text output into writes to the platform's cell buffer. The window,
 * position and colour setters change the shared `screen` state; put_text and clear_window read it
 * and hand their characters to write_cells, which clips them to the screen. Callers therefore set
 * the window before the position, and the colours before the text. The platform cursor follows the
 * output position while cursor_tracking is set.
 */
#include "screen/primitives.h"

#include "platform/platform.h"

namespace vlm {

ScreenState screen;

namespace {

AdapterInfo refused_adapter;

// Writes the characters into consecutive cells from cell number `first` in
// the current attribute; cells off the screen are dropped.
void write_cells(long first, std::string_view chars) {
  // A start before the screen skips characters: with first = -3 the loop begins at index 3, which
  // lands in cell 0.
  long begin = first < 0 ? -first : 0;
  long end = static_cast<long>(chars.size());
  // Two cells before the screen's end this leaves end = 2; a start beyond the end makes it
  // negative, and the check below returns.
  if (first + end > screen_cells) end = screen_cells - first;
  if (begin >= end) return;
  // Has to come before the loop, while the cells still hold their old contents; the range is
  // inclusive.
  before_writing(first + begin, first + end - 1);
  const auto attribute = static_cast<std::uint16_t>(screen.attribute & 0xFF00);
  CellBuffer& cells = platform().cells();
  for (long i = begin; i < end; ++i) {
    const auto ch = static_cast<unsigned char>(chars[static_cast<std::size_t>(i)]);
    cells[static_cast<std::size_t>(first + i)] = static_cast<std::uint16_t>(ch | attribute);
  }
}

}  // namespace

int check_video() {
  AdapterInfo info = platform().query_adapter();
  switch (info.adapter) {
    case Adapter::ega:
    case Adapter::mcga:
    case Adapter::vga:
      if (info.memory_kb > 64) {
        platform().set_text_mode();
        screen.half_columns = 40;
        refused_adapter = AdapterInfo{};
        return 0;
      }
      break;
    default:
      break;
  }
  // Kept only on refusal; a successful check clears it, so video_refusal() does not report an
  // older result.
  refused_adapter = std::move(info);
  return -1;
}

const std::string& video_refusal() { return refused_adapter.missing; }

void forget_video_check() { refused_adapter = AdapterInfo{}; }

void set_window(int top, int left, int bottom, int right) {
  screen.win_top = static_cast<std::int16_t>(top - 1);
  screen.win_left = static_cast<std::int16_t>(left - 1);
  screen.win_bottom = static_cast<std::int16_t>(bottom - 1);
  screen.win_right = static_cast<std::int16_t>(right - 1);
}

void goto_rc(int row, int col) {
  // The window origin is 0-based and the arguments 1-based, so win_top 2 and row 1 give screen row
  // 2.
  screen.out_row = static_cast<std::int16_t>(screen.win_top + row - 1);
  screen.out_col = static_cast<std::int16_t>(screen.win_left + col - 1);
  if (screen.cursor_tracking) place_cursor();
}

void set_fore(int colour) {
  std::uint16_t a = screen.attribute;
  // Colours 16 to 31 mean blinking: 20 sets bit 15 and leaves colour 4. With blinking off 20 is
  // plain 4, and bit 15 stays as it was because it then belongs to the background.
  if (screen.blink_enabled) {
    if (colour > 15) {
      a |= 0x8000;
      colour -= 16;
    } else {
      a &= 0x7FFF;
    }
  } else if (colour > 15) {
    colour -= 16;
  }
  a = static_cast<std::uint16_t>((a & ~0x0F00) | ((colour & 15) << 8));
  screen.attribute = static_cast<std::uint16_t>(a & 0xFF00);
}

void set_back(int colour) {
  std::uint16_t a = screen.attribute;
  if (screen.blink_enabled) {
    // Bit 15 is the blink flag here and must survive, so the background has three bits and 12
    // becomes 4.
    a = static_cast<std::uint16_t>((a & ~0x7000) | ((colour & 7) << 12));
  } else {
    a = static_cast<std::uint16_t>((a & ~0xF000) | ((colour & 15) << 12));
  }
  screen.attribute = static_cast<std::uint16_t>(a & 0xFF00);
}

void put_text(std::string_view text) {
  text = until_nul(text);
  const long col = screen.out_col;
  write_cells(static_cast<long>(screen.out_row) * screen_cols + col, text);
  // Not wrapped at the row's end: five characters from column 78 leave 83, which the next call
  // turns into column 3 of the following row.
  screen.out_col = static_cast<std::int16_t>(col + static_cast<long>(text.size()));
  if (screen.cursor_tracking) place_cursor();
}

void clear_window() {
  int width = screen.win_right - screen.win_left + 1;
  if (width > screen_cols) width = screen_cols;
  if (width <= 0) return;
  const std::string blanks(static_cast<std::size_t>(width), ' ');
  for (int r = screen.win_top; r <= screen.win_bottom; ++r) {
    write_cells(static_cast<long>(r) * screen_cols + screen.win_left, blanks);
  }
}

void cursor_follow(int flag) {
  screen.cursor_tracking = static_cast<std::int16_t>(flag != 0);
  if (flag) place_cursor();
}

void place_cursor() { platform().set_cursor_position(screen.out_row, screen.out_col); }

std::uint16_t set_cursor_shape(std::uint16_t shape) {
  std::uint16_t old = platform().cursor_shape();
  platform().set_cursor_shape(shape);
  return old;
}

void set_blink(int flag) {
  screen.blink_enabled = static_cast<std::int16_t>(flag != 0);
  platform().set_blink_mode(flag != 0);
}

}  // namespace vlm
