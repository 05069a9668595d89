/*
 * Drives the text output functions against an in-memory display and compares the cells, attributes
 * and hardware cursor they leave. The functions share the global screen record: goto_rc takes
 * 1-based positions within the window set by set_window, while out_row and out_col hold 0-based
 * positions on the whole screen. The colour setters change the attribute that put_text and
 * clear_window then store with each character. Nearly all expectations count on a new TestMachine
 * starting with zeroed cells, position and attribute.
 */
#include "screen/primitives.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_machine.h"

namespace vlm {
namespace {

using test::TestMachine;

// Background goes in the high four bits and foreground in the low four: colours(14, 1) is 0x1E.
std::uint8_t colours(int fore, int back) { return static_cast<std::uint8_t>(back << 4 | fore); }

TEST(CheckVideo, AcceptsOnlyColourAdaptersWithMoreThan64KB) {
  struct Case {
    Adapter adapter;
    int memory_kb;
    int expected;
  };
  const Case cases[] = {
      {Adapter::vga, 256, 0},  {Adapter::ega, 128, 0},  {Adapter::mcga, 65, 0},
      {Adapter::vga, 64, -1},  {Adapter::ega, 0, -1},   {Adapter::cga, 256, -1},
      {Adapter::mda, 256, -1}, {Adapter::none, 256, -1},
  };
  for (const Case& c : cases) {
    TestMachine t;
    // Zeroed first, so that a refusal can be seen to leave it alone while success sets it to 40.
    screen.half_columns = 0;
    t.m.adapter = AdapterInfo{c.adapter, c.memory_kb, c.expected == 0 ? "" : "no colour terminal"};
    SCOPED_TRACE(static_cast<int>(c.adapter) * 1000 + c.memory_kb);
    EXPECT_EQ(check_video(), c.expected);
    EXPECT_EQ(t.m.text_mode, c.expected == 0);
    EXPECT_EQ(screen.half_columns, c.expected == 0 ? 40 : 0);
    EXPECT_EQ(video_refusal(), c.expected == 0 ? "" : "no colour terminal");
  }
}

TEST(GotoRc, CountsFromTheWindowWithoutClipping) {
  TestMachine t;
  goto_rc(1, 1);
  EXPECT_EQ(screen.out_row, 0);
  EXPECT_EQ(screen.out_col, 0);
  // The window's corner is added to later positions: with top row 3, goto_rc(1, 1) gives 3 + 1 - 2
  // = 2, counted from 0.
  set_window(3, 2, 24, 79);
  EXPECT_EQ(screen.out_row, 0) << "set_window must not move the output position";
  goto_rc(1, 1);
  EXPECT_EQ(screen.out_row, 2);
  EXPECT_EQ(screen.out_col, 1);
  goto_rc(0, 0);
  EXPECT_EQ(screen.out_row, 1);
  EXPECT_EQ(screen.out_col, 0);
  // Past both the window and the screen, yet stored as computed: 3 + 30 - 2 = 31 and 2 + 90 - 2 =
  // 90.
  goto_rc(30, 90);
  EXPECT_EQ(screen.out_row, 31);
  EXPECT_EQ(screen.out_col, 90);
}

TEST(PutText, WritesCharacterAndAttributeAndRunsOnIntoTheNextRow) {
  TestMachine t;
  set_fore(14);
  set_back(1);
  // Columns 75 to 80 take six characters, so the last four land on row 6.
  goto_rc(5, 75);
  put_text("0123456789");
  EXPECT_EQ(t.m.text(5, 75, 6), "012345") << t.m.dump();
  EXPECT_EQ(t.m.text(6, 1, 4), "6789") << t.m.dump();
  EXPECT_EQ(t.m.ch(6, 5), 0);
  EXPECT_EQ(t.m.attr(5, 75), colours(14, 1));
  EXPECT_EQ(t.m.attr(6, 4), colours(14, 1));
  EXPECT_EQ(t.m.attr(6, 5), 0);
  // The column runs past 80 and the row stays: 74 + 10 = 84. As a cell offset, 4 * 80 + 84 = 404
  // is row 6, column 5, where the next text starts.
  EXPECT_EQ(screen.out_row, 4);
  EXPECT_EQ(screen.out_col, 84);

  // A following text continues right behind, still counting cells.
  put_text("AB");
  EXPECT_EQ(t.m.text(6, 5, 2), "AB");
}

TEST(PutText, StopsAtNulAndEmptyTextLeavesThePosition) {
  TestMachine t;
  goto_rc(2, 10);
  put_text("");
  EXPECT_EQ(screen.out_col, 9);
  EXPECT_EQ(t.m.ch(2, 10), 0);
  // The explicit length carries the text past its NUL, so put_text itself has to stop there; only
  // two cells are counted, 9 + 2 = 11.
  put_text(std::string_view("AB\0CD", 5));
  EXPECT_EQ(t.m.text(2, 10, 4), std::string("AB\0\0", 4));
  EXPECT_EQ(screen.out_col, 11);
}

TEST(PutText, DropsCellsOffTheScreen) {
  TestMachine t;
  goto_rc(25, 78);
  put_text("XYZ1234");
  EXPECT_EQ(t.m.text(25, 78, 3), "XYZ");
  EXPECT_EQ(t.m.ch(1, 1), 0) << "must not wrap round to the top";
  // Above the screen (window row 0 of the full screen).
  goto_rc(0, 1);
  // Row 0 starts 80 cells before the screen, so 80 of the 85 characters are dropped and five reach
  // row 1.
  put_text(std::string(85, 'Q'));
  EXPECT_EQ(t.m.text(1, 1, 5), "QQQQQ") << "cells past row 0's end land on row 1";
  EXPECT_EQ(t.m.ch(1, 6), 0);
  // Far beyond the end: nothing written, nothing crashes.
  goto_rc(200, 1);
  put_text("never");
  EXPECT_EQ(t.m.text(25, 78, 3), "XYZ");
}

TEST(SetColours, FoldByBlinkMode) {
  struct Case {
    int blink;
    int start;  // attribute byte before
    bool is_fore;
    int colour;
    int expected;  // attribute byte after
  };
  // With blink on, a foreground above 15 sets bit 7 and a lower one clears it; 47 is 0x2F and
  // gives 0x8F. With blink off, bit 7 belongs to the background, so set_fore keeps it and set_back
  // may set it.
  const Case cases[] = {
      {1, 0x00, true, 20, 0x84},   // red, blinking
      {0, 0x00, true, 20, 0x04},   // steady red
      {1, 0x84, true, 5, 0x05},    // blink cleared
      {0, 0x80, true, 5, 0x85},    // bit 7 is the background's
      {0, 0x80, true, 21, 0x85},
      {1, 0x1F, true, 31, 0x9F},
      {1, 0x07, false, 12, 0x47},  // background 12 folds to 4
      {0, 0x07, false, 12, 0xC7},
      {1, 0x87, false, 3, 0xB7},   // blink bit survives
      {0, 0x87, false, 3, 0x37},
      {0, 0x00, false, 255, 0xF0}, // masked, never refused
      {1, 0x00, true, 47, 0x8F},
  };
  for (const Case& c : cases) {
    TestMachine t;
    screen.blink_enabled = static_cast<std::int16_t>(c.blink);
    // The attribute sits in the high byte of the word, ready to be combined with a character in
    // the low byte.
    screen.attribute = static_cast<std::uint16_t>(c.start << 8);
    if (c.is_fore) {
      set_fore(c.colour);
    } else {
      set_back(c.colour);
    }
    EXPECT_EQ(screen.attribute, c.expected << 8)
        << "blink " << c.blink << (c.is_fore ? " fore " : " back ") << c.colour;
  }
}

TEST(ClearWindow, FillsTheWindowOnlyAndKeepsThePosition) {
  TestMachine t;
  // A filler unlike anything the test writes shows up any cell cleared outside the window.
  for (auto& cell : t.m.cells()) cell = 0x0700 | '#';
  set_window(3, 2, 5, 10);
  goto_rc(1, 1);
  put_text("AB");
  set_back(2);
  clear_window();
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const bool inside = r >= 3 && r <= 5 && c >= 2 && c <= 10;
      ASSERT_EQ(t.m.ch(r, c), inside ? ' ' : '#') << r << "," << c << "\n" << t.m.dump();
      ASSERT_EQ(t.m.attr(r, c), inside ? 0x20 : 0x07) << r << "," << c;
    }
  }
  // "AB" took screen columns 2 and 3, so column 4 proves that clearing did not send the position
  // home.
  put_text("CD");
  EXPECT_EQ(t.m.text(3, 4, 2), "CD");
}

TEST(ClearWindow, WidthIsAtMostOneRow) {
  TestMachine t;
  set_window(1, 1, 1, 200);
  clear_window();
  EXPECT_EQ(t.m.text(1, 1, 80), std::string(80, ' '));
  EXPECT_EQ(t.m.ch(2, 1), 0);
}

TEST(Cursor, TrackingFollowsOutputOnlyWhenOn) {
  TestMachine t;
  set_window(3, 2, 24, 79);
  // The position becomes row 3 + 4 - 2 = 5 and column 2 + 5 - 2 = 5, but the cursor stays put
  // until tracking is turned on, which moves it at once.
  goto_rc(4, 5);
  EXPECT_EQ(t.m.cursor_row, 0);
  EXPECT_EQ(t.m.cursor_col, 0);
  cursor_follow(1);
  EXPECT_EQ(t.m.cursor_row, 5);
  EXPECT_EQ(t.m.cursor_col, 5);
  put_text("abc");
  EXPECT_EQ(t.m.cursor_col, 8);
  goto_rc(2, 2);
  EXPECT_EQ(t.m.cursor_row, 3);
  EXPECT_EQ(t.m.cursor_col, 2);
  cursor_follow(0);
  goto_rc(10, 10);
  put_text("x");
  EXPECT_EQ(t.m.cursor_row, 3);
  // Moves the cursor once with tracking off: column 2 + 10 - 2 = 10, plus one for the "x".
  place_cursor();
  EXPECT_EQ(t.m.cursor_row, 11);
  EXPECT_EQ(t.m.cursor_col, 11);
}

TEST(Cursor, ShapeReturnsTheOldOne) {
  TestMachine t;
  EXPECT_EQ(set_cursor_shape(hidden_cursor_shape), normal_cursor_shape);
  EXPECT_EQ(t.m.shape, hidden_cursor_shape);
  EXPECT_EQ(set_cursor_shape(normal_cursor_shape), hidden_cursor_shape);
  EXPECT_EQ(t.m.shape, normal_cursor_shape);
}

TEST(SetBlink, StoresTheModeAndTellsTheDisplay) {
  TestMachine t;
  set_blink(1);
  EXPECT_NE(screen.blink_enabled, 0);
  EXPECT_TRUE(t.m.blink);
  set_fore(20);
  EXPECT_EQ(screen.attribute, 0x8400);
  set_blink(0);
  EXPECT_EQ(screen.blink_enabled, 0);
  EXPECT_FALSE(t.m.blink);
}

}  // namespace
}  // namespace vlm
