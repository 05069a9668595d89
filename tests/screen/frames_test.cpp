/*
 * Draws boxes, the screen frame and menu items on a machine in memory and compares characters and
 * attributes cell by cell. Many tests first fill the screen with a known cell, so that a write
 * outside the expected area shows up. Box sizes are inner sizes, to which the border adds two rows
 * and two columns. The drawing functions may change colours while they work but must hand back the
 * caller's screen.attribute.
 */
#include "screen/frames.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/color_scheme.h"
#include "screen/primitives.h"
#include "support/test_machine.h"

namespace vlm {
namespace {

using test::TestMachine;

void fill_screen(MemoryPlatform& m, std::uint16_t cell) {
  for (auto& c : m.cells()) c = cell;
}

TEST(DrawBox, WorkingBoxFillsTheWorkingWindowExactly) {
  TestMachine t;
  fill_screen(t.m, 0x0700 | '.');
  set_window(3, 2, 24, 79);
  set_fore(14);
  set_back(1);
  // Inner height 20 and width 76 become 22 rows and 78 columns with the border. From window
  // position 1,1 that covers screen rows 3 to 24 and columns 2 to 79, the whole window.
  draw_box(1, 1, 20, 76);
  const std::string top = "\xDA" + std::string(76, '\xC4') + "\xBF";
  const std::string bottom = "\xC0" + std::string(76, '\xC4') + "\xD9";
  EXPECT_EQ(t.m.text(3, 2, 78), top) << t.m.dump();
  EXPECT_EQ(t.m.text(24, 2, 78), bottom) << t.m.dump();
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const bool edge = r == 3 || r == 24;
      // Columns 2 and 79 belong to the frame on each of its rows, the columns between them just on
      // the top and bottom edges. The inside counts as untouched, because draw_box does not clear
      // it.
      const bool frame = (r >= 3 && r <= 24) && (c == 2 || c == 79 || (edge && c > 2 && c < 79));
      if (frame) {
        ASSERT_EQ(t.m.attr(r, c), 0x1E) << r << "," << c;
        if (!edge) {
          ASSERT_EQ(t.m.ch(r, c), 0xB3) << r << "," << c << "\n" << t.m.dump();
        }
      } else {
        ASSERT_EQ(t.m.ch(r, c), '.') << r << "," << c << "\n" << t.m.dump();
        ASSERT_EQ(t.m.attr(r, c), 0x07) << r << "," << c;
      }
    }
  }
  EXPECT_EQ(screen.attribute, 0x1E00) << "draw_box keeps the caller's attribute";
}

TEST(DrawBox, ZeroHeightHasTwoEdgesAndNoSides) {
  TestMachine t;
  draw_box(4, 10, 0, 3);
  EXPECT_EQ(t.m.text(4, 10, 5), "\xDA\xC4\xC4\xC4\xBF");
  EXPECT_EQ(t.m.text(5, 10, 5), "\xC0\xC4\xC4\xC4\xD9");
  EXPECT_EQ(t.m.ch(6, 10), 0);
  EXPECT_EQ(t.m.ch(3, 10), 0);
}

TEST(DrawBox, UsesTheCharactersOfTheColourSettings) {
  TestMachine t;
  color_scheme.box_top_left = 201;
  color_scheme.box_top_right = 187;
  color_scheme.box_bottom_right = 188;
  color_scheme.box_bottom_left = 200;
  color_scheme.box_vertical = 186;
  color_scheme.box_horizontal = 205;
  draw_box(1, 1, 1, 2);
  EXPECT_EQ(t.m.text(1, 1, 4), "\xC9\xCD\xCD\xBB");
  // The explicit length keeps the two NULs, which stand for inner cells that were never written.
  EXPECT_EQ(t.m.text(2, 1, 4), std::string("\xBA\0\0\xBA", 4));
  EXPECT_EQ(t.m.text(3, 1, 4), "\xC8\xCD\xCD\xBC");
}

TEST(DrawBox, VerticalWordIsWrittenAsTheTextOfItsBytes) {
  struct Case {
    std::int16_t word;
    std::string left_side;  // cells 1-3 of the side row
  };
  // The high byte of 179 is 0, so its text is one character long. 0x4241 has two non-zero bytes
  // and takes up two cells.
  const Case cases[] = {
      {179, std::string("\xB3\0\0", 3)},
      {0x4241, std::string("AB\0", 3)},  // low byte first
      {0x4100, std::string("\0\0\0", 3)}, // a NUL low byte ends the text at once
  };
  for (const Case& c : cases) {
    TestMachine t;
    color_scheme.box_vertical = c.word;
    draw_box(1, 1, 1, 5);
    EXPECT_EQ(t.m.text(2, 1, 3), c.left_side) << c.word;
  }
}

TEST(DrawBox, InnerWidthIsCappedAtTheLineBuffer) {
  TestMachine t;
  // The inner width of 200 comes down to 77. With the two corners the edge ends at column 79, and
  // column 80 stays empty.
  draw_box(1, 1, 1, 200);
  EXPECT_EQ(t.m.text(1, 1, 79), "\xDA" + std::string(77, '\xC4') + "\xBF");
  EXPECT_EQ(t.m.ch(2, 79), 0xB3);
  EXPECT_EQ(t.m.ch(1, 80), 0);
}

TEST(DrawScreenFrame, TitleBordersStatusRowAndTheAttributeKept) {
  TestMachine t;
  fill_screen(t.m, 0x0700 | '.');
  screen.attribute = 0x5A00;
  draw_screen_frame(program_title);
  EXPECT_EQ(screen.attribute, 0x5A00);

  const std::string row1 = std::string(11, ' ') + std::string(program_title) + std::string(13, ' ');
  EXPECT_EQ(t.m.text(1, 1, 80), row1) << t.m.dump();
  EXPECT_EQ(t.m.text(2, 1, 80), std::string(80, ' '));
  EXPECT_EQ(t.m.text(25, 1, 80), std::string(80, ' '));
  for (int c = 1; c <= 80; ++c) {
    ASSERT_EQ(t.m.attr(1, c), 0x34) << c;
    ASSERT_EQ(t.m.attr(2, c), 0x34) << c;
    ASSERT_EQ(t.m.attr(25, c), 0x3F) << c;  // window_fore on menu_border_back
  }
  for (int r = 3; r <= 24; ++r) {
    ASSERT_EQ(t.m.ch(r, 1), 0xB3) << r;
    ASSERT_EQ(t.m.ch(r, 80), 0xB3) << r;
    ASSERT_EQ(t.m.attr(r, 1), 0x1F) << r;
    ASSERT_EQ(t.m.attr(r, 80), 0x1F) << r;
    for (int c = 2; c <= 79; ++c) {
      ASSERT_EQ(t.m.ch(r, c), '.') << r << "," << c;
      ASSERT_EQ(t.m.attr(r, c), 0x07) << r << "," << c;
    }
  }
}

TEST(DrawScreenFrame, CentresByHalfTheColumns) {
  struct Case {
    int length;
    int column;
  };
  // The column is 40 less half the length, rounded down: 56 gives 40 - 28 = 12, and 57 gives 12 as
  // well. An empty title still has to leave a fully blanked row.
  const Case cases[] = {{56, 12}, {57, 12}, {1, 40}, {2, 39}, {0, 40}};
  for (const Case& c : cases) {
    TestMachine t;
    const std::string title(static_cast<std::size_t>(c.length), 'T');
    draw_screen_frame(title);
    const std::string expected = std::string(static_cast<std::size_t>(c.column - 1), ' ') + title +
                                 std::string(static_cast<std::size_t>(81 - c.column - c.length), ' ');
    EXPECT_EQ(t.m.text(1, 1, 80), expected) << "length " << c.length;
  }
}

TEST(DrawScreenFrame, BlinkingTitleColourLeavesTheRestSteady) {
  TestMachine t;
  set_blink(1);
  // 20 is 16 + 4. Colour 4 on background 3 gives 0x34, and the blink bit 0x80 makes it 0xB4.
  color_scheme.title_fore = 20;
  draw_screen_frame(program_title);
  EXPECT_EQ(t.m.attr(1, 1), 0xB4);  // blinking red on cyan
  EXPECT_EQ(t.m.attr(3, 1), 0x1F) << "border colour must not inherit the blink";
}

TEST(PutItem, BlankTextAndPadBlanksInTheCurrentAttribute) {
  struct Case {
    std::string_view text;
    int pad;
    std::string expected;
  };
  // The pad includes the leading blank, which is written even for pad 0. Directories with pad 2
  // and Colors with pad 7 therefore both fill 13 cells, which is how items of one menu get equal
  // width.
  const Case cases[] = {
      {"Directories", 2, " Directories "},
      {"Colors", 7, " Colors      "},
      {"AB", 1, " AB"},
      {"AB", 0, " AB"},
  };
  for (const Case& c : cases) {
    TestMachine t;
    set_window(3, 2, 24, 79);
    set_fore(0);
    set_back(3);
    put_item(2, 3, c.text, c.pad);
    EXPECT_EQ(t.m.text(4, 4, static_cast<int>(c.expected.size()) + 1), c.expected + '\0')
        << c.text << " pad " << c.pad;
    EXPECT_EQ(t.m.attr(4, 4), 0x30);
    EXPECT_EQ(t.m.attr(4, 3 + static_cast<int>(c.expected.size())), 0x30);
  }
}

}  // namespace
}  // namespace vlm
