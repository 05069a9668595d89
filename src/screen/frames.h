#pragma once
// Screen frame with the title line, boxes and padded menu item lines.
#include <string_view>

namespace vlm {

inline constexpr std::string_view program_title =
    "T R O V A N E   S C R I P T  F I L E   C O N V E R T E R";

void draw_screen_frame(std::string_view title);
void draw_box(int top, int left, int inner_height, int inner_width);
void put_item(int row, int col, std::string_view text, int pad);

}  // namespace vlm
