#include "screen/panel.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/platform.h"
#include "screen/primitives.h"

namespace vlm {

MessagePanel message_panel;

namespace {
constexpr int panel_rows = 9;
constexpr std::size_t line_chars = 70;
// One more than the longest line, so a row is erased to its end.
constexpr std::size_t erase_width = 71;

std::size_t line_length(const std::array<char, 75>& line) {
  return until_nul(std::string_view(line.data(), line_chars)).size();
}

// Every row drawn at once, newest first: a line followed by blanks to the
// erase width, in the colours of the last line added. The drawing state
// (window, output position, colours) is left as it was found.
void draw_rows() {
  message_panel.pending = false;
  const MessagePanel& p = message_panel;
  const PanelPlace& place = p.place;
  const ScreenState saved = screen;
  screen.win_top = place.win_top;
  screen.win_left = place.win_left;
  screen.attribute = place.attribute;
  screen.cursor_tracking = 0;
  std::array<char, erase_width> row_text{};
  int k = p.next - 1;
  if (k < 0) k = panel_rows - 1;
  for (int i = 0; i < p.count; ++i) {
    const auto& line = p.lines[static_cast<std::size_t>(k)];
    const std::size_t shown = line_length(line);
    std::copy_n(line.begin(), shown, row_text.begin());
    std::fill(row_text.begin() + static_cast<std::ptrdiff_t>(shown), row_text.end(), ' ');
    goto_rc(place.row + i, place.col);
    put_text(std::string_view(row_text.data(), row_text.size()));
    k = k == 0 ? panel_rows - 1 : k - 1;
  }
  screen = saved;
}

}  // namespace

void panel_add(int row, int col, std::string_view text) {
  // Rows held back at another place are drawn as they stood before this line.
  const PanelPlace now{row, col, screen.win_top, screen.win_left, screen.attribute};
  MessagePanel& p = message_panel;
  if (!p.pending || !now.same_rows(p.place)) draw_held();
  if (p.next < 0 || p.next >= panel_rows) p.next = 0;
  if (p.count < 0 || p.count > panel_rows) p.count = panel_rows;

  auto& entry = p.lines[static_cast<std::size_t>(p.next)];
  entry.fill('\0');
  const std::size_t length = std::min(until_nul(text).size(), line_chars);
  std::copy_n(text.begin(), length, entry.begin());

  p.next = static_cast<std::int16_t>((p.next + 1) % panel_rows);
  if (p.count < panel_rows) ++p.count;

  // The rows are drawn when they can be seen; only the output position is
  // set now, at the end of the last row, where drawing them would leave it.
  p.place = now;
  p.pending = true;
  const int oldest = (p.next - p.count + panel_rows) % panel_rows;
  goto_rc(row + p.count - 1, col + static_cast<int>(line_length(p.lines[static_cast<std::size_t>(oldest)])));
  const long first = static_cast<long>(screen.win_top + row - 1) * screen_cols + screen.win_left + col - 1;
  const long last = first + static_cast<long>(p.count - 1) * screen_cols + static_cast<long>(erase_width) - 1;
  hold_drawing(draw_rows, static_cast<int>(first), static_cast<int>(last));
}

}  // namespace vlm
