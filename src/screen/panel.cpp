#include "screen/panel.h"

#include <algorithm>
#include <array>
#include <string>

#include "screen/primitives.h"

namespace vlm {

MessagePanel message_panel;

namespace {
constexpr int panel_rows = 9;
constexpr std::size_t line_chars = 70;
// One more than the longest line, so a row is erased to its end.
constexpr std::size_t erase_width = 71;
}  // namespace

void panel_add(int row, int col, std::string_view text) {
  MessagePanel& p = message_panel;
  if (p.next < 0 || p.next >= panel_rows) p.next = 0;
  if (p.count < 0 || p.count > panel_rows) p.count = panel_rows;

  auto& entry = p.lines[static_cast<std::size_t>(p.next)];
  entry.fill('\0');
  const std::size_t length = std::min(until_nul(text).size(), line_chars);
  std::copy_n(text.begin(), length, entry.begin());

  p.next = static_cast<std::int16_t>((p.next + 1) % panel_rows);
  if (p.count < panel_rows) ++p.count;

  // Each row is its line followed by blanks to the erase width, written in
  // one go; the output position is left at the end of the last line.
  std::array<char, erase_width> row_text{};
  std::size_t shown = 0;
  int k = p.next - 1;
  if (k < 0) k = panel_rows - 1;
  int r = row;
  for (int i = 0; i < p.count; ++i) {
    const auto& line = p.lines[static_cast<std::size_t>(k)];
    shown = until_nul(std::string_view(line.data(), line_chars)).size();
    std::copy_n(line.begin(), shown, row_text.begin());
    std::fill(row_text.begin() + static_cast<std::ptrdiff_t>(shown), row_text.end(), ' ');
    goto_rc(r, col);
    put_text(std::string_view(row_text.data(), row_text.size()));
    k = k == 0 ? panel_rows - 1 : k - 1;
    ++r;
  }
  if (p.count > 0) goto_rc(r - 1, col + static_cast<int>(shown));
}

}  // namespace vlm
