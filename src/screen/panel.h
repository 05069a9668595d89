#pragma once
// The scrolling list of the nine newest progress lines.
#include <array>
#include <cstdint>
#include <string_view>

namespace vlm {

struct MessagePanel {
  std::array<std::array<char, 75>, 9> lines{};
  std::int16_t next = 0;
  std::int16_t count = 0;
};

extern MessagePanel message_panel;

void panel_add(int row, int col, std::string_view text);

}  // namespace vlm
