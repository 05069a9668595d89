#include "screen/editors.h"

#include <array>
#include <string_view>

#include "platform/platform.h"
#include "screen/menus.h"
#include "screen/primitives.h"

namespace vlm {

std::uint16_t saved_cursor_shape = normal_cursor_shape;

namespace {

constexpr int max_string_width = 80;
constexpr int max_int_width = 19;
constexpr int max_show_width = 48;

// The editors act on character codes alone (keys without one give 0).
constexpr unsigned char char_backspace = keys::backspace.ch;
constexpr unsigned char char_enter = keys::enter.ch;
constexpr unsigned char char_esc = keys::esc.ch;

void show_cursor() { set_cursor_shape(saved_cursor_shape); }

void close_field() {
  set_cursor_shape(hidden_cursor_shape);
  cursor_follow(0);
}

// Steps back one column (never before the first), blanks it and leaves the cursor there.
void erase_back(int row, int col, int& index) {
  if (index > 0) --index;
  cursor_follow(0);
  goto_rc(row, col + index);
  put_text(" ");
  goto_rc(row, col + index);
  cursor_follow(1);
}

// Decimal value of a buffer: blanks and tabs skipped, one sign, digits up to
// the first other character; formed in 32 bits, the low 16 bits returned.
std::int16_t buffer_value(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFFu));
}

}  // namespace

int edit_string(int row, int col, std::string& dest, int width) {
  if (width > max_string_width) width = max_string_width;
  // A field without room takes nothing.
  if (width <= 0) return 0;
  std::string buffer;
  int index = 0;
  show_cursor();
  goto_rc(row, col);
  cursor_follow(1);
  for (;;) {
    const unsigned char c = wait_key().ch;
    if (c >= 32) {
      cursor_follow(0);
      buffer.resize(static_cast<std::size_t>(index));
      buffer += static_cast<char>(c);
      put_text(std::string_view(&buffer.back(), 1));
      ++index;
      if (index >= width) {
        close_field();
        dest = buffer;
        return index;
      }
      goto_rc(row, col + index);
      cursor_follow(1);
    } else if (c == char_backspace) {
      erase_back(row, col, index);
      buffer.resize(static_cast<std::size_t>(index));
    } else if (c == char_enter) {
      close_field();
      if (index == 0) return 0;
      dest = buffer;
      return index;
    } else if (c == char_esc) {
      close_field();
      return 0;
    }
  }
}

std::int16_t edit_int(int row, int col, std::int16_t current, int width) {
  if (width > max_int_width) width = max_int_width;
  if (width <= 0) return current;
  // width blanks and a terminator; Backspace cuts the text with a NUL, as the
  // field shows it, so a digit typed later is written with the blanks after it.
  std::array<char, max_int_width + 1> buffer{};
  for (int i = 0; i < width; ++i) buffer[static_cast<std::size_t>(i)] = ' ';
  const std::string_view field(buffer.data(), static_cast<std::size_t>(width));
  show_cursor();
  goto_rc(row, col);
  put_text(field);
  goto_rc(row, col);
  cursor_follow(1);
  int index = 0;
  for (;;) {
    const unsigned char c = wait_key().ch;
    if ((c >= '0' && c <= '9') || c == '-') {
      cursor_follow(0);
      buffer[static_cast<std::size_t>(index)] = static_cast<char>(c);
      put_text(field.substr(static_cast<std::size_t>(index)));
      ++index;
      if (index >= width) {
        close_field();
        return buffer_value(field);
      }
      goto_rc(row, col + index);
      cursor_follow(1);
    } else if (c == char_backspace) {
      erase_back(row, col, index);
      buffer[static_cast<std::size_t>(index)] = '\0';
    } else if (c == char_enter) {
      close_field();
      if (index == 0) {
        goto_rc(row, col);
        put_text(std::to_string(current));
        return current;
      }
      return buffer_value(field);
    } else if (c == char_esc) {
      close_field();
      return 0;
    }
  }
}

int show_int(int row, int col, int fore, int back, std::int16_t value, int width) {
  if (width > max_show_width) width = max_show_width;
  if (width < 0) width = 0;
  const std::uint16_t saved = screen.attribute;
  set_fore(fore);
  set_back(back);
  goto_rc(row, col);
  put_text(std::string(static_cast<std::size_t>(width), ' '));
  goto_rc(row, col);
  put_text(std::string_view(std::to_string(value)).substr(0, static_cast<std::size_t>(width)));
  screen.attribute = saved;
  return 0;
}

}  // namespace vlm
