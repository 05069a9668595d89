// PC attributes as terminal colours, glyphs, and the changed-cell list.
#include "platform/terminal_render.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace vlm::term {
namespace {

// Each row expects foreground, background, bold and blink, in that order. The low nibble of an
// attribute is the foreground, the rest the background; PC colours keep blue in bit 0 and red in
// bit 2, terminals the other way round. So 0x41 has foreground 1, which becomes 4, and background
// 4, which becomes 1. With eight colours 0x9E has foreground 14, a bright 6, giving 3 with bold,
// and background 9, of which only 1 is left, giving 4.
TEST(TerminalColours, MapsPcAttributesToTerminalStyles) {
  struct Case {
    const char* name;
    std::uint8_t attribute;
    bool blink_mode;
    int colours;
    CellStyle expected;
  };
  const Case cases[] = {
      // PC 1 is blue (terminal 4), PC 4 red (terminal 1): never swapped.
      {"blue on red", 0x41, false, 256, {4, 1, false, false}},
      {"red on blue", 0x14, false, 16, {1, 4, false, false}},
      {"cyan on magenta", 0x53, false, 16, {6, 5, false, false}},
      {"bright white on blue", 0x1F, false, 256, {15, 4, false, false}},
      {"yellow on black", 0x0E, false, 256, {11, 0, false, false}},
      // Brown is its own colour where 256 exist, dark yellow otherwise.
      {"brown 256", 0x66, false, 256, {130, 130, false, false}},
      {"brown 16", 0x06, false, 16, {3, 0, false, false}},
      {"brown 8", 0x06, false, 8, {3, 0, false, false}},
      // Bit 7: bright background, or blink.
      {"bright background", 0xC0, false, 256, {0, 9, false, false}},
      {"blinking on red", 0xC0, true, 256, {0, 1, false, true}},
      {"blink mode keeps fg", 0x9A, true, 16, {10, 4, false, true}},
      // Eight colours: bright foreground is bold, bright background dark.
      {"8: yellow on light blue", 0x9E, false, 8, {3, 4, true, false}},
      {"8: bright white blinking", 0x8F, true, 8, {7, 0, true, true}},
      {"8: dark gray", 0x08, false, 8, {0, 0, true, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(style_for(c.attribute, c.blink_mode, c.colours), c.expected) << c.name;
  }
}

TEST(TerminalColours, EverySixteenBySixteenCombinationIsDistinct) {
  // Eight colours are left out: bright backgrounds fall together with dark ones there, so 256
  // attributes could not stay apart.
  for (int colours : {16, 256}) {
    std::set<std::pair<int, int>> seen;
    for (int a = 0; a < 256; ++a) {
      CellStyle s = style_for(static_cast<std::uint8_t>(a), false, colours);
      // Only the colour pair goes into the set, so brightness has to show in the colour numbers
      // and not in bold.
      EXPECT_FALSE(s.bold || s.blink) << a;
      seen.insert({s.fg, s.bg});
    }
    EXPECT_EQ(seen.size(), 256u) << colours << " colours";
  }
}

// A control byte sent as it stands could move the cursor or start an escape sequence instead of
// filling a cell. Codes 0, 1 and 127 therefore need a substitute: a blank for 0, a picture
// character in UTF-8 for the other two.
TEST(TerminalGlyphs, Cp437GlyphsOrAsciiNeverControlBytes) {
  EXPECT_EQ(glyph(0, true), " ");
  EXPECT_EQ(glyph(0, false), " ");
  EXPECT_EQ(glyph(218, true), "\u250C");
  EXPECT_EQ(glyph(1, true), "\u263A");
  EXPECT_EQ(glyph(127, true), "\u2302");
  EXPECT_EQ(glyph('A', false), "A");
  EXPECT_EQ(glyph(218, false), "+");
  EXPECT_EQ(glyph(196, false), "-");
  EXPECT_EQ(glyph(179, false), "|");
  for (bool utf8 : {true, false}) {
    for (int code = 0; code < 256; ++code) {
      std::string g = glyph(static_cast<std::uint8_t>(code), utf8);
      ASSERT_FALSE(g.empty()) << code;
      if (!utf8) {
        EXPECT_EQ(g.size(), 1u) << code;
      }
      // Read as unsigned, since UTF-8 bytes from 0x80 up would be negative in a signed char and
      // fail the lower bound.
      for (unsigned char b : g) {
        EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "code " << code << (utf8 ? " utf8" : " ascii");
      }
    }
  }
}

TEST(ShadowScreen, ListsOnlyChangedCells) {
  ShadowScreen shadow;
  CellBuffer cells{};
  // A cell has its attribute in the high byte and its character in the low one, so this is a blank
  // in attribute 7.
  cells.fill(0x0720);
  std::vector<int> changed;

  shadow.diff(cells, changed);
  EXPECT_EQ(changed.size(), static_cast<std::size_t>(screen_cells)) << "first update draws all";

  changed.clear();
  shadow.diff(cells, changed);
  EXPECT_TRUE(changed.empty()) << "an unchanged screen sends nothing";

  cells[5] = 0x0741;           // character changed
  cells[1999] = 0x1720;        // attribute changed only
  cells[80] = 0x0720;          // written with what was there
  changed.clear();
  shadow.diff(cells, changed);
  EXPECT_EQ(changed, (std::vector<int>{5, 1999}));

  // The shadow equals the cells by now, so a full list can come only from invalidate.
  shadow.invalidate();
  changed.clear();
  shadow.diff(cells, changed);
  EXPECT_EQ(changed.size(), static_cast<std::size_t>(screen_cells)) << "after a resize all again";
}

TEST(TerminalSize, RequestAndRefusalNameBothSizes) {
  EXPECT_EQ(size_refusal(80, 24), "terminal too small: 80x24 found, 80x25 needed");
  // The text has 69 characters, so 79 columns take it in one line.
  EXPECT_EQ(size_request(79, 30),
            std::vector<std::string>{"Please enlarge the terminal: 79x30 found, 80x25 needed (Esc gives up)"});
}

TEST(TerminalSize, ANarrowTerminalStillSeesTheSizeNeeded) {
  struct Case {
    int cols, rows;
    bool whole;  // the whole request, found size and Esc included
  };
  for (const Case c : {Case{40, 24, true}, Case{20, 10, true}, Case{10, 4, false}, Case{6, 3, false},
                       Case{79, 1, true}, Case{30, 1, false}}) {
    const std::vector<std::string> lines = size_request(c.cols, c.rows);
    std::string joined;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), static_cast<std::size_t>(c.cols)) << line;
      // Joining with a blank undoes the wrapping, so a phrase split over two lines is still found.
      joined += (joined.empty() ? "" : " ") + line;
    }
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows) + ": " + joined);
    EXPECT_LE(lines.size(), static_cast<std::size_t>(c.rows));
    // "80x25 needed" is 12 characters long; narrower terminals have to show only the bare size.
    if (c.cols >= 12) {
      EXPECT_NE(joined.find("80x25 needed"), std::string::npos);
    }
    EXPECT_NE(joined.find("80x25"), std::string::npos);
    EXPECT_EQ(joined.find("Esc") != std::string::npos, c.whole);
  }
}

}  // namespace
}  // namespace vlm::term
