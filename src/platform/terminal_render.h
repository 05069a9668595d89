#pragma once
// The pure parts of showing the PC text screen on a terminal: colours and
// attributes, glyphs, and which cells changed since the last update.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vlm::term {

// How one PC attribute is shown: terminal colour numbers and attributes.
struct CellStyle {
  int fg = 7;
  int bg = 0;
  bool bold = false;
  bool blink = false;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// Terminal colour number of a PC colour 0..15 on a terminal with `colours`
// colours (8, 16, 256, ...). On 8 colours the bright half maps to its dark colour.
int terminal_colour(int pc_colour, int colours);

// The style of an attribute byte. blink_mode: bit 7 blinks; otherwise it is
// the high bit of the background. Eight colours: a bright foreground is bold,
// a bright background its dark colour.
CellStyle style_for(std::uint8_t attribute, bool blink_mode, int colours);

// The glyph of a character code: its code page 437 glyph (UTF-8), or the
// nearest ASCII when the locale is not UTF-8. Code 0 is a blank; never a
// control byte.
std::string glyph(std::uint8_t code, bool utf8);

// What is on the terminal: lists the cells that differ from it.
class ShadowScreen {
 public:
  // The terminal's contents are unknown (start, resize, hand-over): the next
  // diff lists every cell.
  void invalidate() { stale_ = true; }
  // Appends the numbers of the cells that differ from what was shown last
  // and records the buffer as shown.
  void diff(const CellBuffer& cells, std::vector<int>& changed);

 private:
  CellBuffer shown_{};
  bool stale_ = true;
};

// The request shown while the terminal is too small, as the lines that fit a
// terminal of `cols` x `rows`: one line where it fits, else broken between
// words, and in a terminal too small even for that, the size needed alone.
// Whatever the size, the size needed is shown.
std::vector<std::string> size_request(int cols, int rows);
// The reason given when the operator gives up.
std::string size_refusal(int cols, int rows);

}  // namespace vlm::term
