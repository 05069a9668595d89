#pragma once
// Small text helpers shared by the screens and the jobs.
#include <cstddef>
#include <string>
#include <string_view>

namespace vlm {

// The letters a to z upper-cased; every other byte as it is (DOS names,
// settings and arguments are ASCII-folded alike).
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Upper-cases the letters a to z only.
void upper_case(std::string& text);
// A copy of `text`, upper-cased as upper_case does.
std::string upper_cased(std::string_view text);

// A text as far as put_text writes it: up to its first NUL, or whole.
std::string_view until_nul(std::string_view text);

// Where the blanks from `pos` on end, and where the run of non-blanks
// from `pos` on ends: the blank is the one delimiter of description lines.
// Inline: a conversion asks them several times for every entry.
inline std::size_t skip_blanks(std::string_view text, std::size_t pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  return pos;
}
inline std::size_t skip_token(std::string_view text, std::size_t pos) {
  while (pos < text.size() && text[pos] != ' ') ++pos;
  return pos;
}

// `n` blanks; none for a count below 1.
std::string blanks(int n);

}  // namespace vlm
