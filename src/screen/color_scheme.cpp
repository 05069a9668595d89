/*
 * Holds the colour settings of the process and reaches them by number through a table of member
 * pointers, so a caller can treat the record as a row of words.
 */
#include "screen/color_scheme.h"

#include <array>

namespace vlm {

ColorScheme color_scheme;

namespace {
using Member = std::int16_t ColorScheme::*;
// Entry k names word k, so this order must stay the file order. With the default record, word 7 is
// box_top_left, 218. An entry left out would compile but leave a null member pointer at the end.
constexpr std::array<Member, color_scheme_words> members = {
    &ColorScheme::menu_fore,        &ColorScheme::menu_sel_fore,   &ColorScheme::menu_border_fore,
    &ColorScheme::menu_back,        &ColorScheme::menu_sel_back,   &ColorScheme::menu_border_back,
    &ColorScheme::spare_word,       &ColorScheme::box_top_left,    &ColorScheme::box_top_right,
    &ColorScheme::box_bottom_right, &ColorScheme::box_bottom_left, &ColorScheme::box_vertical,
    &ColorScheme::box_horizontal,   &ColorScheme::window_fore,     &ColorScheme::window_back,
    &ColorScheme::message_fore,     &ColorScheme::message_back,    &ColorScheme::warning_fore,
    &ColorScheme::warning_back,     &ColorScheme::header_fore,     &ColorScheme::title_fore,
    &ColorScheme::title_back,       &ColorScheme::window_msg_fore, &ColorScheme::window_msg_back,
    &ColorScheme::window_err_fore,  &ColorScheme::window_err_back, &ColorScheme::blink_mode,
    &ColorScheme::cursor_value,
};
}  // namespace

std::int16_t& color_word(ColorScheme& c, int k) { return c.*members[k]; }
std::int16_t color_word(const ColorScheme& c, int k) { return c.*members[k]; }

}  // namespace vlm
