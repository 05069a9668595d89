#pragma once
// The colour settings record: 28 signed 16-bit words, in file order.
#include <cstdint>

namespace vlm {

struct ColorScheme {
  std::int16_t menu_fore = 0;
  std::int16_t menu_sel_fore = 15;
  std::int16_t menu_border_fore = 4;
  std::int16_t menu_back = 3;
  std::int16_t menu_sel_back = 4;
  std::int16_t menu_border_back = 3;
  std::int16_t spare_word = 1;
  std::int16_t box_top_left = 218;
  std::int16_t box_top_right = 191;
  std::int16_t box_bottom_right = 217;
  std::int16_t box_bottom_left = 192;
  std::int16_t box_vertical = 179;
  std::int16_t box_horizontal = 196;
  std::int16_t window_fore = 15;
  std::int16_t window_back = 1;
  std::int16_t message_fore = 31;
  std::int16_t message_back = 2;
  std::int16_t warning_fore = 31;
  std::int16_t warning_back = 4;
  std::int16_t header_fore = 14;
  std::int16_t title_fore = 4;
  std::int16_t title_back = 3;
  std::int16_t window_msg_fore = 15;
  std::int16_t window_msg_back = 1;
  std::int16_t window_err_fore = 15;
  std::int16_t window_err_back = 4;
  std::int16_t blink_mode = 1;
  std::int16_t cursor_value = 3;
};

constexpr int color_scheme_words = 28;
constexpr int color_scheme_bytes = 56;

// Word k of the record (file order), 0 <= k < 28.
std::int16_t& color_word(ColorScheme& c, int k);
std::int16_t color_word(const ColorScheme& c, int k);

// The colour settings in force for the whole process.
extern ColorScheme color_scheme;

}  // namespace vlm
