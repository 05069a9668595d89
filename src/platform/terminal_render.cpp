/*
 * Turns cells of the PC text screen into what a terminal can draw. style_for splits an attribute
 * byte and sends both colours through terminal_colour, while glyph handles the character.
 * ShadowScreen keeps the last buffer it was given, so later calls list just the cells that
 * changed. size_request and size_refusal word the message for a terminal that is too small.
 */
#include "platform/terminal_render.h"

#include <algorithm>
#include <array>

#include "platform/cp437.h"

namespace vlm::term {
namespace {

// PC colour order (blue, green, cyan, red, ...) to the terminal's (red, green, yellow, blue, ...).
constexpr std::array<int, 8> pc_to_ansi = {0, 4, 2, 6, 1, 5, 3, 7};
// In the 256-colour cube: 0xaf5f00, close to the PC's brown (0xaa5500).
constexpr int brown_256 = 130;

std::string dims(int cols, int rows) { return std::to_string(cols) + "x" + std::to_string(rows); }

}  // namespace

int terminal_colour(int pc_colour, int colours) {
  int base = pc_to_ansi[static_cast<std::size_t>(pc_colour & 7)];
  bool bright = (pc_colour & 8) != 0;
  if (colours < 16) return base;
  // Brown needs its own case only here: with 8 or 16 colours 6 becomes 3 through the table, at 256
  // it becomes 130.
  if (pc_colour == 6 && colours >= 256) return brown_256;
  return bright ? base + 8 : base;
}

CellStyle style_for(std::uint8_t attribute, bool blink_mode, int colours) {
  CellStyle s;
  int fg = attribute & 15;
  int bg = blink_mode ? (attribute >> 4) & 7 : (attribute >> 4) & 15;
  s.blink = blink_mode && (attribute & 0x80) != 0;
  if (colours < 16) {
    // Bold has to be read before the mask clears bit 3: attribute 0x1E gives fg 14, so bold is set
    // and 6 goes on to terminal_colour.
    s.bold = (fg & 8) != 0;
    fg &= 7;
    bg &= 7;
  }
  s.fg = terminal_colour(fg, colours);
  s.bg = terminal_colour(bg, colours);
  return s;
}

std::string glyph(std::uint8_t code, bool utf8) {
  if (code == 0) return " ";
  if (utf8) return cp437::to_utf8(code);
  return std::string(1, cp437::to_ascii(code));
}

void ShadowScreen::diff(const CellBuffer& cells, std::vector<int>& changed) {
  for (int i = 0; i < screen_cells; ++i) {
    auto index = static_cast<std::size_t>(i);
    if (stale_ || cells[index] != shown_[index]) changed.push_back(i);
  }
  // Every listed cell counts as shown from here on, so the caller must draw them all or call
  // invalidate.
  shown_ = cells;
  stale_ = false;
}

namespace {

// `text` broken between words into lines of at most `width` characters; a
// word longer than that is cut.
std::vector<std::string> wrap(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    // Only the first `width` characters of a word are kept; `at` then passes the whole word, so
    // its tail is dropped, not carried over.
    std::string word = text.substr(at, std::min(end - at, width));
    at = end + 1;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::vector<std::string> size_request(int cols, int rows) {
  const auto width = static_cast<std::size_t>(std::max(cols, 1));
  const auto height = static_cast<std::size_t>(std::max(rows, 1));
  const std::string needed = dims(screen_cols, screen_rows) + " needed";
  std::vector<std::string> lines =
      wrap("Please enlarge the terminal: " + dims(cols, rows) + " found, " + needed + " (Esc gives up)", width);
  if (lines.size() > height) lines = wrap(needed, width);
  if (lines.size() > height) lines.resize(height);
  return lines;
}

std::string size_refusal(int cols, int rows) {
  return "terminal too small: " + dims(cols, rows) + " found, " + dims(screen_cols, screen_rows) +
         " needed";
}

}  // namespace vlm::term
