#include "screen/panel.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "screen/menus.h"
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

// What the terminal would show: the grid as each flush finds it, read without
// the readers' own drawing of held rows.
struct FlushRecorder : MemoryPlatform {
  std::vector<CellBuffer> shown;
  void flush() override {
    MemoryPlatform::flush();
    shown.push_back(cells_);
  }
  std::string shown_text(std::size_t flush, int row, int col, int len) const {
    std::string out;
    for (int i = 0; i < len; ++i) out += static_cast<char>(shown.at(flush)[(row - 1) * 80 + col - 1 + i] & 0xFF);
    return out;
  }
  std::uint8_t shown_attr(std::size_t flush, int row, int col) const {
    return static_cast<std::uint8_t>(shown.at(flush)[(row - 1) * 80 + col - 1] >> 8);
  }
};

struct RecordedPanel {
  FlushRecorder m;
  RecordedPanel() {
    test::reset_process_state();
    set_platform(&m);
    for (auto& cell : m.cells()) cell = 0x0700 | '#';
    set_window(3, 2, 24, 79);
    set_fore(15);
    set_back(1);
  }
  ~RecordedPanel() { set_platform(nullptr); }
  RecordedPanel(const RecordedPanel&) = delete;
  RecordedPanel& operator=(const RecordedPanel&) = delete;
};

// Lines added between two flushes are drawn once, before the flush, as the
// last of them drew them: every flush shows what drawing at once showed.
TEST(Panel, EveryFlushShowsTheRowsAsIfDrawnAtOnce) {
  RecordedPanel s;
  panel_add(11, 3, "one");
  set_fore(14);
  panel_add(11, 3, "two");
  s.m.flush();
  set_fore(10);
  panel_add(11, 3, "three");
  goto_rc(2, 5);
  put_text("elsewhere");
  s.m.flush();
  ASSERT_EQ(s.m.shown.size(), 2u);
  EXPECT_EQ(s.m.shown_text(0, 13, 4, 6), "two   ");
  EXPECT_EQ(s.m.shown_text(0, 14, 4, 6), "one   ");
  EXPECT_EQ(s.m.shown_attr(0, 14, 4), 0x1E) << "the colours of the line added last";
  EXPECT_EQ(s.m.shown_text(0, 15, 4, 1), "#");
  EXPECT_EQ(s.m.shown_text(1, 13, 4, 6), "three ");
  EXPECT_EQ(s.m.shown_text(1, 15, 4, 6), "one   ");
  EXPECT_EQ(s.m.shown_attr(1, 15, 4), 0x1A);
  EXPECT_EQ(s.m.shown_text(1, 4, 6, 9), "elsewhere");
  EXPECT_EQ(s.m.shown_attr(1, 4, 6), 0x1A);
  // Drawing the rows late leaves the output position and colours alone.
  EXPECT_EQ(screen.out_row, 3);
  EXPECT_EQ(screen.out_col, 5 + 9);
  EXPECT_EQ(screen.attribute >> 8, 0x1A);
}

// Whatever is written over the rows after a line was added stays on top, and
// a pull-down saves and puts back the rows as they are shown.
TEST(Panel, LaterWritesAndSavedAreasSeeTheRows) {
  RecordedPanel s;
  panel_add(11, 3, "first line");
  panel_add(11, 3, "second line");
  goto_rc(11, 3);
  put_text("OVER");
  s.m.flush();
  EXPECT_EQ(s.m.shown_text(0, 13, 4, 11), "OVERnd line");
  EXPECT_EQ(s.m.shown_text(0, 14, 4, 10), "first line");

  panel_add(11, 3, "third line");
  static constexpr std::array<std::string_view, 2> items = {"Continue", "Abort"};
  s.m.push_key(keys::esc);
  pull_down(11, 2, items, 1, 0);
  s.m.flush();
  const std::size_t last = s.m.shown.size() - 1;
  EXPECT_EQ(s.m.shown_text(last, 13, 4, 10), "third line");
  EXPECT_EQ(s.m.shown_text(last, 14, 4, 11), "second line");
  EXPECT_EQ(s.m.shown_text(last, 15, 4, 10), "first line");
  EXPECT_EQ(s.m.shown_text(last, 16, 4, 1), "#");
}

// A line added somewhere else first brings the held rows to the screen.
TEST(Panel, LinesAtAnotherPlaceLeaveTheEarlierRowsDrawn) {
  RecordedPanel s;
  panel_add(11, 3, "left");
  panel_add(11, 40, "right");
  s.m.flush();
  EXPECT_EQ(s.m.shown_text(0, 13, 4, 4), "left");
  EXPECT_EQ(s.m.shown_text(0, 13, 41, 5), "right");
  EXPECT_EQ(s.m.shown_text(0, 14, 41, 4), "left");
}

}  // namespace
}  // namespace vlm
