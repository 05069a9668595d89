#pragma once
// The scrolling list of the nine newest progress lines.
#include <array>
#include <cstdint>
#include <string_view>

namespace vlm {

// Where and how the rows are to be drawn, as the last line added asked for.
struct PanelPlace {
  int row = 0, col = 0;
  std::int16_t win_top = 0, win_left = 0;
  std::uint16_t attribute = 0;

  bool same_rows(const PanelPlace& o) const {
    return row == o.row && col == o.col && win_top == o.win_top && win_left == o.win_left;
  }
};

struct MessagePanel {
  std::array<std::array<char, 75>, 9> lines{};
  std::int16_t next = 0;
  std::int16_t count = 0;
  // Rows are held back; a line added at the same place draws every row the
  // held drawing would, so it takes its place.
  PanelPlace place;
  bool pending = false;
};

extern MessagePanel message_panel;

void panel_add(int row, int col, std::string_view text);

}  // namespace vlm
