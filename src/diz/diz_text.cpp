#include "diz/diz_text.h"

namespace vlm::diz {

namespace {

constexpr unsigned char esc = 0x1B;

// Where an escape sequence that starts at `at` (an ESC) ends. ESC [ takes
// the parameter and intermediate bytes that follow and one final byte; a
// sequence broken off by anything else ends before it, so a stray byte such
// as a line end is never swallowed. ESC alone is a control byte of its own.
std::size_t after_escape(std::string_view bytes, std::size_t at) {
  if (at + 1 >= bytes.size() || bytes[at + 1] != '[') return at + 1;
  std::size_t i = at + 2;
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) >= 0x20 &&
         static_cast<unsigned char>(bytes[i]) <= 0x3F) {
    ++i;
  }
  if (i < bytes.size() && static_cast<unsigned char>(bytes[i]) >= 0x40 && static_cast<unsigned char>(bytes[i]) <= 0x7E) {
    ++i;
  }
  return i;
}

}  // namespace

std::string diz_one_line(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() < 256 ? bytes.size() : 256);
  // A blank is held back until a character follows it, so trimming, the
  // dropped empty lines and the runs of blanks all come down to one rule:
  // between two characters of the text there is at most one blank, and one
  // wherever a line ended or blanks stood.
  bool blank_due = false;
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == esc) {
      i = after_escape(bytes, i);
      continue;
    }
    ++i;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      blank_due = !out.empty();
      continue;
    }
    if (c < 0x20 || c == 0x7F) continue;
    if (blank_due) out += ' ';
    blank_due = false;
    out += static_cast<char>(c);
  }
  return out;
}

}  // namespace vlm::diz
