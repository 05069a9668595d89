/*
 * Runs the menu bar and the pull-down menus on queued keys and checks the returned code, the
 * highlighted cells and the selection left behind. The selections live in globals that outlast a
 * call: the bar starts from bar_selection, and a pull-down goes on from its own variable unless
 * its last argument asks for a reset. A pull-down can also put back the cells it covered, and the
 * last tests check save_rect and restore_rect, which copy such blocks, on their own.
 */
#include "screen/menus.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "screen/color_scheme.h"
#include "screen/primitives.h"
#include "support/test_machine.h"

namespace vlm {
namespace {

using test::TestMachine;

constexpr std::uint8_t unselected = 0x30;  // menu_fore 0 on menu_back 3
constexpr std::uint8_t selected = 0x4F;    // menu_sel_fore 15 on menu_sel_back 4
constexpr std::uint8_t border = 0x34;      // menu_border_fore 4 on menu_border_back 3

// The items are 12, 7, 43, 6 and 9 cells wide, 77 together. One blank at each end makes the bar 79
// columns, so column 80 must stay untouched.
const std::array<std::string_view, 5> main_bar = {
    " Conversion ", " Setup ", "                                           ", " Exit ",
    "         "};
// A non-zero entry marks an item that sideways moves jump over.
const std::array<std::int16_t, 5> main_skips = {0, 0, 1, 0, 1};
// Columns of the bar items when drawn at row 2, column 1.
const std::array<int, 5> main_cols = {2, 14, 21, 64, 70};

void fill_pattern(MemoryPlatform& m) {
  for (std::size_t i = 0; i < m.cells().size(); ++i) {
    // Neighbouring cells differ in both bytes, so a block put back one cell off would not compare
    // equal.
    m.cells()[i] = static_cast<std::uint16_t>(((i * 7 + 3) % 256) << 8 | ('a' + i % 26));
  }
}

// The bar item whose cells carry the selected colours, or -1.
int highlighted_bar_item(const MemoryPlatform& m) {
  int found = -1;
  for (int i = 0; i < 5; ++i) {
    const int len = static_cast<int>(main_bar[static_cast<std::size_t>(i)].size());
    bool all = true;
    for (int c = 0; c < len; ++c) all = all && m.attr(2, main_cols[static_cast<std::size_t>(i)] + c) == selected;
    if (all) {
      // Two highlighted items give -2, so an old highlight that was not removed fails the test
      // instead of hiding behind the first match.
      if (found != -1) return -2;
      found = i;
    }
  }
  return found;
}

TEST(MenuBar, MainBarLayoutAndColours) {
  TestMachine t;
  t.m.cells()[1 * 80 + 79] = 0x0700 | '#';
  screen.attribute = 0x1200;
  t.m.push_key(keys::enter);
  EXPECT_EQ(menu_bar(2, 1, main_bar, main_skips, 0), 0);
  EXPECT_EQ(screen.attribute, 0x1200);
  EXPECT_EQ(bar_col, 2);

  std::string expected = " ";
  for (auto item : main_bar) expected += item;
  expected += " ";
  ASSERT_EQ(expected.size(), 79u);
  EXPECT_EQ(t.m.text(2, 1, 79), expected) << t.m.dump();
  for (int c = 1; c <= 79; ++c) {
    ASSERT_EQ(t.m.attr(2, c), c >= 2 && c <= 13 ? selected : unselected) << c;
  }
  EXPECT_EQ(t.m.ch(2, 80), '#');
  EXPECT_EQ(t.m.attr(2, 80), 0x07);
}

TEST(MenuBar, SidewaysMovesWrapAndJumpTheSpacers) {
  struct Case {
    std::int16_t start;
    std::vector<Key> keys;
    int expected;
  };
  // The skipped items 2 and 4 are never a stop: Right from 1 lands on 3, and Right from 3 passes 4
  // and wraps to 0. Enter and Down both end the call with the current item.
  const Case cases[] = {
      {0, {keys::left, keys::enter}, 3},   // Conversion -> Exit, over the filler
      {3, {keys::right, keys::enter}, 0},  // Exit -> Conversion, over the filler
      {1, {keys::right, keys::enter}, 3},  // Setup -> Exit, over the spacer
      {3, {keys::left, keys::enter}, 1},   // Exit -> Setup
      {0, {keys::right, keys::right, keys::right, keys::down}, 0},
      {1, {Key{'K', 0}, Key{'P', 0}}, 0},  // capital K and P act as Left and Down
      {0, {Key{'M', 0}, keys::enter}, 1},
      {0, {keys::up, Key{'x', 0}, keys::esc, keys::tab, keys::enter}, 0},  // ignored keys
  };
  for (const Case& c : cases) {
    TestMachine t;
    bar_selection = c.start;
    t.m.push_keys(c.keys);
    const int result = menu_bar(2, 1, main_bar, main_skips, 0);
    EXPECT_EQ(result, c.expected) << "start " << c.start;
    EXPECT_EQ(bar_selection, c.expected);
    EXPECT_EQ(bar_col, main_cols[static_cast<std::size_t>(c.expected)]);
    EXPECT_EQ(highlighted_bar_item(t.m), c.expected) << t.m.dump();
    EXPECT_EQ(t.m.keys_left(), 0u);
  }
}

TEST(MenuBar, F10AndCapitalDReturn68) {
  // 68 is the character code of D. The selection stays where it was, so the caller can tell this
  // exit from a chosen item.
  for (Key k : {keys::f10, Key{'D', 32}}) {
    TestMachine t;
    bar_selection = 1;
    t.m.push_key(k);
    EXPECT_EQ(menu_bar(2, 1, main_bar, main_skips, 0), 68);
    EXPECT_EQ(bar_selection, 1);
  }
}

TEST(MenuBar, PresetMoveReturnsAtOnceWithoutReadingKeys) {
  struct Case {
    std::int16_t start;
    int preset;
    int expected;
  };
  // 77 moves right and 75 moves left, one step from the starting item with the same jumps and
  // wrapping as the keys. They are also the character codes of M and K.
  const Case cases[] = {{1, 77, 3}, {0, 75, 3}, {3, 77, 0}, {1, 75, 0}};
  for (const Case& c : cases) {
    TestMachine t;
    bar_selection = c.start;
    // No keys pushed: reading the keyboard would throw.
    EXPECT_EQ(menu_bar(2, 1, main_bar, main_skips, c.preset), c.expected);
    EXPECT_EQ(bar_col, main_cols[static_cast<std::size_t>(c.expected)]);
    EXPECT_EQ(highlighted_bar_item(t.m), c.expected) << t.m.dump();
  }
}

TEST(MenuBar, PresetItDoesNotActOnFallsBackToTheKeyboard) {
  TestMachine t;
  t.m.push_keys({keys::right, keys::enter});
  EXPECT_EQ(menu_bar(2, 1, main_bar, main_skips, 72), 1);
}

TEST(MenuBar, DrawnInsideAWindowCountsFromIt) {
  TestMachine t;
  set_window(3, 2, 24, 79);
  const std::array<std::string_view, 2> items = {"AB", "CD"};
  const std::array<std::int16_t, 2> skips = {0, 0};
  t.m.push_keys({keys::right, keys::enter});
  // The bar's leading blank is at window column 3, so AB starts at 4 and CD at 6. On the screen
  // these are columns 5 and 7.
  EXPECT_EQ(menu_bar(2, 3, items, skips, 0), 1);
  EXPECT_EQ(t.m.text(4, 4, 6), " ABCD ");
  EXPECT_EQ(bar_col, 6) << "bar_col is a window column";
  EXPECT_EQ(t.m.attr(4, 7), selected);
  EXPECT_EQ(t.m.attr(4, 5), unselected);
}

const std::array<std::string_view, 2> setup_menu = {"Directories", "Colors"};

TEST(PullDown, GeometryAndColours) {
  TestMachine t;
  t.m.push_key(keys::enter);
  // The longest item has 11 letters. A blank on each side makes the inner width 13, and the border
  // brings it to 15, columns 13 to 27. The highlight covers the full inner width, not just the
  // text.
  EXPECT_EQ(pull_down(3, 13, setup_menu, 0, 1), 0);

  EXPECT_EQ(t.m.text(3, 13, 15), "\xDA" + std::string(13, '\xC4') + "\xBF") << t.m.dump();
  EXPECT_EQ(t.m.text(4, 13, 15), "\xB3 Directories \xB3");
  EXPECT_EQ(t.m.text(5, 13, 15), "\xB3 Colors      \xB3");
  EXPECT_EQ(t.m.text(6, 13, 15), "\xC0" + std::string(13, '\xC4') + "\xD9");
  EXPECT_EQ(t.m.ch(3, 28), 0);
  EXPECT_EQ(t.m.ch(7, 13), 0);
  for (int c = 13; c <= 27; ++c) {
    ASSERT_EQ(t.m.attr(3, c), border) << c;
    ASSERT_EQ(t.m.attr(6, c), border) << c;
  }
  for (int r : {4, 5}) {
    EXPECT_EQ(t.m.attr(r, 13), border);
    EXPECT_EQ(t.m.attr(r, 27), border);
    for (int c = 14; c <= 26; ++c) ASSERT_EQ(t.m.attr(r, c), r == 4 ? selected : unselected) << r << "," << c;
  }
}

TEST(PullDown, ShortItemsGetTheMinimumWidth) {
  TestMachine t;
  // One letter and two blanks would need 3 cells, but the inner width does not go below 4.
  const std::array<std::string_view, 2> items = {"A", ""};
  t.m.push_key(keys::esc);
  pull_down(1, 1, items, 0, 1);
  EXPECT_EQ(t.m.text(1, 1, 6), "\xDA\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(t.m.text(2, 1, 6), "\xB3 A  \xB3");
  EXPECT_EQ(t.m.text(3, 1, 6), "\xB3    \xB3");
}

TEST(PullDown, ClosingRestoresTheScreenExactly) {
  struct Case {
    Key key;
    int expected;
  };
  const Case cases[] = {{keys::esc, -1}, {keys::left, 75}, {keys::right, 77}, {keys::enter, 1}};
  for (const Case& c : cases) {
    TestMachine t;
    fill_pattern(t.m);
    const CellBuffer before = t.m.cells();
    screen.attribute = 0x2500;
    set_window(3, 2, 24, 79);
    t.m.push_keys({keys::down, c.key});
    // The fourth argument asks for the covered cells to be put back, while tests that look at the
    // menu afterwards pass 0. Down comes first, so the restore must also undo a moved highlight.
    EXPECT_EQ(pull_down(1, 12, setup_menu, 1, 1), c.expected);
    EXPECT_TRUE(t.m.cells() == before) << "key " << c.expected << "\n" << t.m.dump();
    EXPECT_EQ(screen.attribute, 0x2500);
  }
}

TEST(PullDown, UpAndDownWrap) {
  const std::array<std::string_view, 3> items = {"One", "Two", "Three"};
  struct Case {
    std::vector<Key> keys;
    int expected;
  };
  // With three items, Up from 0 wraps to 2 and a third Down returns to 0. Capital H and P act as
  // Up and Down.
  const Case cases[] = {
      {{keys::up, keys::enter}, 2},
      {{keys::down, keys::down, keys::down, keys::enter}, 0},
      {{keys::down, keys::down, keys::up, keys::enter}, 1},
      {{Key{'P', 0}, Key{'P', 0}, Key{'H', 0}, Key{'H', 0}, Key{'H', 0}, keys::enter}, 2},
      {{Key{'x', 0}, keys::f10, keys::tab, keys::down, keys::enter}, 1},
  };
  for (const Case& c : cases) {
    TestMachine t;
    t.m.push_keys(c.keys);
    EXPECT_EQ(pull_down(3, 5, items, 0, 1), c.expected);
    EXPECT_EQ(menu_selection, c.expected);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(t.m.attr(4 + i, 6), i == c.expected ? selected : unselected) << i << "\n" << t.m.dump();
    }
  }
}

TEST(PullDown, SelectionIsSharedAndMayLieBeyondTheItems) {
  TestMachine t;
  const std::array<std::string_view, 5> five = {"a", "b", "c", "d", "e"};
  t.m.push_keys({keys::down, keys::down, keys::down, keys::down, keys::enter});
  EXPECT_EQ(pull_down(3, 5, five, 0, 1), 4);

  // Reset 0 carries the selection into another menu: nothing highlighted, Enter returns it.
  t.m.push_key(keys::enter);
  EXPECT_EQ(pull_down(10, 5, setup_menu, 0, 0), 4);
  EXPECT_EQ(t.m.attr(11, 6), unselected);
  EXPECT_EQ(t.m.attr(12, 6), unselected);

  t.m.push_keys({keys::down, keys::enter});
  // Down from 4 goes past the end of the two items and wraps to 0.
  EXPECT_EQ(pull_down(10, 5, setup_menu, 0, 0), 0);
  EXPECT_EQ(t.m.attr(11, 6), selected);

  menu_selection = 4;
  t.m.push_keys({keys::up, keys::enter});
  // Up from 4 lands on the last item, 1, and not on 3, which this menu does not have.
  EXPECT_EQ(pull_down(10, 5, setup_menu, 0, 0), 1);
  EXPECT_EQ(t.m.attr(12, 6), selected);
  EXPECT_EQ(t.m.attr(11, 6), unselected);
}

TEST(PullDown, SecondMenuKeepsItsOwnSelection) {
  TestMachine t;
  t.m.push_keys({keys::down, keys::enter});
  EXPECT_EQ(pull_down2(3, 5, setup_menu, 0, 1), 1);
  EXPECT_EQ(menu_selection2, 1);
  EXPECT_EQ(menu_selection, 0);
  t.m.push_key(keys::enter);
  // No reset here, so a result of 0 proves that the second menu left menu_selection alone.
  EXPECT_EQ(pull_down(3, 5, setup_menu, 0, 0), 0);
  t.m.push_key(keys::enter);
  EXPECT_EQ(pull_down2(3, 5, setup_menu, 0, 0), 1);
  t.m.push_key(keys::enter);
  EXPECT_EQ(pull_down2(3, 5, setup_menu, 0, 1), 0);
}

TEST(SaveRect, CopiesWindowRelativeCellsRowByRow) {
  TestMachine t;
  fill_pattern(t.m);
  set_window(3, 2, 24, 79);
  // The arguments are row, column, height and width. Window position 2,3 is screen position 4,4,
  // and with three cells to a row, block[3] begins the second row.
  const SavedRect block = save_rect(2, 3, 2, 3);
  ASSERT_EQ(block.size(), 6u);
  const auto cell = [&](int row, int col) { return t.m.cells()[static_cast<std::size_t>((row - 1) * 80 + col - 1)]; };
  EXPECT_EQ(block[0], cell(4, 4));
  EXPECT_EQ(block[2], cell(4, 6));
  EXPECT_EQ(block[3], cell(5, 4));
  EXPECT_EQ(block[5], cell(5, 6));

  for (auto& c : t.m.cells()) c = 0;
  EXPECT_EQ(restore_rect(2, 3, 2, 3, block), 0);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(cell(4, 4 + c), block[static_cast<std::size_t>(c)]);
  EXPECT_EQ(cell(4, 7), 0);
  EXPECT_EQ(cell(5, 6), block[5]);
  EXPECT_EQ(cell(5, 7), 0);
  EXPECT_EQ(cell(6, 4), 0);
}

TEST(SaveRect, CellsOffTheScreenAreZeroAndNeverTouched) {
  TestMachine t;
  fill_pattern(t.m);
  // Just two of the six cells exist, columns 79 and 80 of row 25. The block keeps its full size,
  // so the index of a cell does not depend on clipping.
  const SavedRect block = save_rect(25, 79, 2, 3);
  ASSERT_EQ(block.size(), 6u);
  EXPECT_EQ(block[0], t.m.cells()[24 * 80 + 78]);
  EXPECT_EQ(block[1], t.m.cells()[24 * 80 + 79]);
  for (std::size_t i = 2; i < 6; ++i) EXPECT_EQ(block[i], 0) << i;
  EXPECT_EQ(restore_rect(25, 79, 2, 3, block), 0);
  // The rectangle asks for 16 cells but the block holds one, so writing must stop after the first.
  EXPECT_EQ(restore_rect(1, 1, 4, 4, SavedRect{0x4141}), 0);
  EXPECT_EQ(t.m.cells()[0], 0x4141);
  EXPECT_NE(t.m.cells()[1], 0) << "a short block writes only what it holds";
  EXPECT_TRUE(save_rect(1, 1, 0, 5).empty());
  EXPECT_TRUE(save_rect(1, 1, -1, 5).empty());
}

}  // namespace
}  // namespace vlm
