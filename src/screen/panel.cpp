#include "screen/panel.h"

#include <algorithm>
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
  const std::size_t nul = text.find('\0');
  const std::size_t length = std::min({text.size(), nul, line_chars});
  std::copy_n(text.begin(), length, entry.begin());

  p.next = static_cast<std::int16_t>((p.next + 1) % panel_rows);
  if (p.count < panel_rows) ++p.count;

  const std::string blanks(erase_width, ' ');
  int k = p.next - 1;
  if (k < 0) k = panel_rows - 1;
  int r = row;
  for (int i = 0; i < p.count; ++i) {
    const auto& line = p.lines[static_cast<std::size_t>(k)];
    goto_rc(r, col);
    put_text(blanks);
    goto_rc(r, col);
    put_text(std::string_view(line.data(), line_chars));
    k = k == 0 ? panel_rows - 1 : k - 1;
    ++r;
  }
}

}  // namespace vlm
