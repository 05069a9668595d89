/*
 * Feeds queued keys to the text and number field editors, then compares the result, the cells, the
 * keys left over and the cursor with what is expected. Both editors close on Enter, on Esc or as
 * soon as the field is full, so a key still queued proves that the editor did not wait for more.
 * Positions given to edit_string and show_int count from the window, while the checks read screen
 * positions.
 */
#include "screen/editors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/primitives.h"
#include "support/test_machine.h"

namespace vlm {
namespace {

using test::TestMachine;

// Notes the cursor as the operator sees it whenever a key is awaited.
struct WatchingPlatform : MemoryPlatform {
  struct Seen {
    std::uint16_t shape;
    int row, col;
  };
  std::vector<Seen> seen;
  Key read_key() override {
    // Recorded before the base call takes the key, so entry i is the cursor as it stood before key
    // i was handled.
    seen.push_back({shape, cursor_row, cursor_col});
    return MemoryPlatform::read_key();
  }
};

void fill_screen(MemoryPlatform& m, char c) {
  // The attribute is the high byte. Without the unsigned char step a code above 127 could be
  // sign-extended and spoil it.
  for (auto& cell : m.cells()) cell = static_cast<std::uint16_t>(0x0700 | static_cast<unsigned char>(c));
}

TEST(EditString, FullFieldClosesItselfWithoutEnter) {
  TestMachine t;
  set_window(3, 2, 24, 79);
  std::string dest = "OLD";
  t.m.type("ABCDEFGHX");
  // The window starts at 3,2, so window position 2,5 is screen position 4,6. The eighth letter
  // fills the field and X stays queued.
  EXPECT_EQ(edit_string(2, 5, dest, 8), 8);
  EXPECT_EQ(dest, "ABCDEFGH");
  EXPECT_EQ(t.m.keys_left(), 1u) << "the field must not wait for Enter";
  EXPECT_EQ(t.m.text(4, 6, 8), "ABCDEFGH");
  EXPECT_EQ(t.m.shape, hidden_cursor_shape);
  EXPECT_EQ(screen.cursor_tracking, 0);
}

TEST(EditString, KeysAndTheirResults) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    int width;
    int expected;
    std::string dest;   // afterwards, "OLD" when untouched
    std::string cells;  // the field's first five cells afterwards
  };
  const Key a{'a', 30}, b{'b', 48}, c{'c', 46};
  // A result of 0 leaves dest alone, whether it comes from an empty field, Esc or width 0. Esc
  // also leaves the typed letters on the screen, and Backspace on an empty field followed by Enter
  // still leaves its first cell blank.
  const Case cases[] = {
      {"typed then enter", {a, b, keys::enter}, 10, 2, "ab", "ab###"},
      {"two back, empty", {a, b, keys::backspace, keys::backspace, keys::enter}, 10, 0, "OLD", "  ###"},
      {"back on empty", {keys::backspace, keys::enter}, 10, 0, "OLD", " ####"},
      {"back then more", {a, b, keys::backspace, c, keys::enter}, 10, 2, "ac", "ac###"},
      {"esc keeps dest", {a, b, keys::esc}, 10, 0, "OLD", "ab###"},
      {"high codes", {Key{128, 0}, Key{225, 0}, Key{255, 0}, keys::enter}, 10, 3, "\x80\xE1\xFF", "\x80\xE1\xFF##"},
      {"ignored keys",
       {keys::tab, keys::left, keys::up, keys::f(1), keys::del, a, Key{1, 30}, keys::enter},
       10, 1, "a", "a####"},
      {"width one", {c, a}, 1, 1, "c", "c####"},
      {"no width", {a}, 0, 0, "OLD", "#####"},
  };
  for (const Case& k : cases) {
    TestMachine t;
    fill_screen(t.m, '#');
    std::string dest = "OLD";
    t.m.push_keys(k.keys);
    EXPECT_EQ(edit_string(5, 10, dest, k.width), k.expected) << k.name;
    EXPECT_EQ(dest, k.dest) << k.name;
    EXPECT_EQ(t.m.text(5, 10, 5), k.cells) << k.name;
  }
}

TEST(EditString, WidthOver80CountsAs80) {
  TestMachine t;
  std::string dest;
  t.m.type(std::string(81, 'z'));
  EXPECT_EQ(edit_string(1, 1, dest, 200), 80);
  EXPECT_EQ(dest, std::string(80, 'z'));
  EXPECT_EQ(t.m.keys_left(), 1u);
}

TEST(EditString, CursorIsShownWithTheSavedShapeAndFollowsTheTyping) {
  TestMachine t;
  WatchingPlatform w;
  set_platform(&w);
  saved_cursor_shape = 0x0B0C;
  set_window(3, 2, 24, 79);
  std::string dest;
  w.type("ab\b\r");
  EXPECT_EQ(edit_string(2, 5, dest, 10), 1);
  ASSERT_EQ(w.seen.size(), 4u);
  // Window column 5 is screen column 6, or 5 counted from 0. Two letters move the cursor to 7 and
  // Backspace takes it back to 6 before Enter.
  const int cols[] = {5, 6, 7, 6};  // 0-based screen columns before each key
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(w.seen[i].shape, 0x0B0C) << i;
    EXPECT_EQ(w.seen[i].row, 3) << i;
    EXPECT_EQ(w.seen[i].col, cols[i]) << i;
  }
  EXPECT_EQ(w.shape, hidden_cursor_shape);
  EXPECT_EQ(screen.cursor_tracking, 0);
  // w is destroyed before t, so the platform pointer must leave w first.
  set_platform(&t.m);
}

TEST(EditInt, KeysAndTheirValues) {
  struct Case {
    const char* typed;  // \r Enter, \x1b Esc, \b Backspace
    int width;
    std::int16_t current;
    std::int16_t expected;
    std::string cells;  // the field's first six cells afterwards
    std::size_t keys_left;
  };
  // Enter with nothing typed returns the current value, but Esc returns 0 even after digits.
  // Reading stops at a minus that follows digits, so 12-3 gives 12, and a lone minus gives 0.
  // Values wrap to 16 bits: 70000 - 65536 = 4464 and 40000 - 65536 = -25536.
  const Case cases[] = {
      {"\r", 3, 7, 7, "7  ###", 0},
      {"\r", 3, -5, -5, "-5 ###", 0},
      {"\x1b", 3, 7, 0, "   ###", 0},
      {"12\x1b", 3, 7, 0, "12 ###", 0},
      {"1-2x", 3, 7, 1, "1-2###", 1},
      {"12-3\r", 5, 7, 12, "12-3 #", 0},
      {"-\r", 3, 7, 0, "-  ###", 0},
      {"70000", 5, 0, 4464, "70000#", 0},
      {"40000", 5, 0, -25536, "40000#", 0},
      {"-32768", 6, 0, -32768, "-32768", 0},
      {"12\b\b5\r", 5, 0, 5, "5    #", 0},
      {"123\b9\r", 5, 0, 129, "129  #", 0},
      {"\b\r", 3, 4, 4, "4  ###", 0},
      {"1a2\t+\r", 4, 0, 12, "12  ##", 0},
  };
  for (const Case& c : cases) {
    TestMachine t;
    fill_screen(t.m, '#');
    t.m.type(c.typed);
    EXPECT_EQ(edit_int(5, 10, c.current, c.width), c.expected) << c.typed;
    EXPECT_EQ(t.m.text(5, 10, 6), c.cells) << c.typed;
    EXPECT_EQ(t.m.keys_left(), c.keys_left) << c.typed;
    EXPECT_EQ(t.m.shape, hidden_cursor_shape) << c.typed;
    EXPECT_EQ(screen.cursor_tracking, 0) << c.typed;
  }
}

TEST(EditInt, NineteenDigitsAtMostAndFormedIn32Bits) {
  TestMachine t;
  // The width of 40 leaves room for all twenty keys, so it is the digit limit that closes the
  // field and leaves one key queued.
  t.m.type(std::string(20, '1'));
  // 1111111111111111111 keeps its low 16 bits: 29127.
  EXPECT_EQ(edit_int(1, 1, 0, 40), 29127);
  EXPECT_EQ(t.m.keys_left(), 1u);
  EXPECT_EQ(t.m.text(1, 1, 20), std::string(19, '1') + '\0');
}

TEST(EditInt, CursorFollowsTheDigits) {
  TestMachine t;
  WatchingPlatform w;
  set_platform(&w);
  w.type("4\b45");
  EXPECT_EQ(edit_int(1, 30, 0, 2), 45);
  ASSERT_EQ(w.seen.size(), 4u);
  const int cols[] = {29, 30, 29, 30};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(w.seen[i].shape, normal_cursor_shape) << i;
    EXPECT_EQ(w.seen[i].col, cols[i]) << i;
  }
  EXPECT_EQ(w.shape, hidden_cursor_shape);
  set_platform(&t.m);
}

TEST(ShowInt, WritesTheValueLeftAlignedInItsColours) {
  struct Case {
    std::int16_t value;
    int width;
    std::string cells;  // six cells from the field's start
  };
  // Text longer than the field loses its right end, so -1234 in three cells shows -12. Width 0
  // draws nothing.
  const Case cases[] = {
      {12, 3, "12 ###"},
      {-1234, 3, "-12###"},
      {0, 1, "0#####"},
      {32767, 6, "32767 "},
      {-32768, 0, "######"},
  };
  for (const Case& c : cases) {
    TestMachine t;
    fill_screen(t.m, '#');
    set_window(3, 2, 24, 79);
    screen.attribute = 0x7100;
    EXPECT_EQ(show_int(2, 3, 14, 4, c.value, c.width), 0);
    EXPECT_EQ(t.m.text(4, 4, 6), c.cells) << c.value;
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(t.m.attr(4, 4 + i), i < c.width ? 0x4E : 0x07) << c.value << " cell " << i;
    }
    EXPECT_EQ(screen.attribute, 0x7100);
  }
}

}  // namespace
}  // namespace vlm
