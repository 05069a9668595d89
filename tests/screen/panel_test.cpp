#include "screen/panel.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/primitives.h"
#include "support/test_machine.h"

namespace vlm {
namespace {

using test::TestMachine;

// The panel as the working screens place it: window 3,2,24,79, panel at 11,3,
// so its rows are screen rows 13 to 21 from screen column 4.
struct PanelScreen {
  TestMachine t;
  PanelScreen() {
    for (auto& cell : t.m.cells()) cell = 0x0700 | '#';
    set_window(3, 2, 24, 79);
    set_fore(15);
    set_back(1);
  }
  std::string row(int i) const { return t.m.text(13 + i, 4, 71); }
};

std::string padded(const std::string& text) { return text + std::string(71 - text.size(), ' '); }

TEST(Panel, FirstLineDrawsOneRow) {
  PanelScreen s;
  panel_add(11, 3, "D:\\GAMES");
  EXPECT_EQ(s.row(0), padded("D:\\GAMES")) << s.t.m.dump();
  EXPECT_EQ(s.t.m.attr(13, 4), 0x1F);
  EXPECT_EQ(s.t.m.attr(13, 74), 0x1F);
  EXPECT_EQ(s.t.m.ch(13, 75), '#');
  EXPECT_EQ(s.t.m.ch(13, 3), '#');
  EXPECT_EQ(s.t.m.ch(14, 4), '#');
  EXPECT_EQ(message_panel.count, 1);
  EXPECT_EQ(message_panel.next, 1);
}

TEST(Panel, NewestOnTopAndTheTenthDropsTheFirst) {
  PanelScreen s;
  for (int i = 1; i <= 10; ++i) panel_add(11, 3, "line " + std::to_string(i));
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(s.row(i), padded("line " + std::to_string(10 - i))) << i << "\n" << s.t.m.dump();
  }
  EXPECT_EQ(s.t.m.ch(22, 4), '#') << "nine rows at most";
  EXPECT_EQ(message_panel.count, 9);
  EXPECT_EQ(message_panel.next, 1);
  // Behind the last line drawn.
  EXPECT_EQ(screen.out_row, 20);
  EXPECT_EQ(screen.out_col, 3 + 6);
}

TEST(Panel, LongTextIsCutAndErasesTheLongerRowBelow) {
  PanelScreen s;
  const std::string hundred = std::string(60, 'x') + std::string(40, 'y');
  panel_add(11, 3, hundred);
  EXPECT_EQ(s.row(0), padded(hundred.substr(0, 70)));
  const auto& entry = message_panel.lines[0];
  EXPECT_EQ(std::string(entry.data()), hundred.substr(0, 70));
  for (std::size_t i = 70; i < 75; ++i) EXPECT_EQ(entry[i], '\0') << i;

  panel_add(11, 3, "short");
  EXPECT_EQ(s.row(0), padded("short"));
  EXPECT_EQ(s.row(1), padded(hundred.substr(0, 70)));
}

TEST(Panel, EmptyTextIsABlankRowAndTheOthersMoveDown) {
  PanelScreen s;
  panel_add(11, 3, "one");
  panel_add(11, 3, "");
  panel_add(11, 3, std::string_view("two\0hidden", 10));
  EXPECT_EQ(s.row(0), padded("two"));
  EXPECT_EQ(s.row(1), padded(""));
  EXPECT_EQ(s.row(2), padded("one"));
  EXPECT_EQ(s.t.m.ch(16, 4), '#');
}

TEST(Panel, LinesSurviveIntoTheNextScreen) {
  PanelScreen s;
  panel_add(11, 3, "scanner");
  clear_window();
  set_fore(14);
  panel_add(11, 3, "converter");
  EXPECT_EQ(s.row(0), padded("converter"));
  EXPECT_EQ(s.row(1), padded("scanner"));
  EXPECT_EQ(s.t.m.attr(14, 4), 0x1E) << "drawn in the colours current now";
  EXPECT_EQ(s.t.m.text(15, 4, 71), std::string(71, ' '));
}

}  // namespace
}  // namespace vlm
