/*
 * Runs colour_setup on an in-memory machine with scripted keys and checks the drawn cells, the
 * colour record and the saved file. The fixture fills color_scheme, points the settings paths into
 * a temporary directory and writes the same record there. A test then queues keys and calls
 * run_to_wait, which stops the screen at its next wait so its cells can be read, or run_through,
 * whose script must end the screen. The grid table ties cells to record words. Record, screen
 * state and platform are shared globals, so a test that saves in a loop calls SetUp again.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dos/paths.h"
#include "screen/color_scheme.h"
#include "screen/frames.h"
#include "screen/primitives.h"
#include "settings/app_state.h"
#include "settings/setup/settings_files.h"
#include "settings/setup/setup_screens.h"
#include "support/test_machine.h"

namespace vlm {
namespace {

using test::TempDir;
using test::TestMachine;

// Attribute of a cell drawn in blink mode.
std::uint8_t attr_of(int fore, int back) {
  // Bit 7 blinks and is set for a foreground above 15, bits 4 to 6 hold the background, bits 0 to
  // 3 the foreground. Foreground 30 on background 5 gives 0x80 | 0x50 | 0x0E = 0xDE. A background
  // above 7 loses its high bit, so 12 becomes 4.
  return static_cast<std::uint8_t>((fore > 15 ? 0x80 : 0) | ((back & 7) << 4) | (fore & 15));
}

// Captures the message row and the display mode while the screen pauses.
struct PauseWatcher : MemoryPlatform {
  std::string message;
  std::uint8_t message_attr = 0;
  // Starts as true, so that the EXPECT_FALSE on it fails if the screen never paused.
  bool blink_at_pause = true;
  int pauses = 0;
  void sleep_ms(int ms) override {
    // Records the first pause only, so a later one cannot overwrite the row; the counter still
    // rises with each call, which lets a test require exactly one pause.
    if (pauses++ == 0) {
      message = text(23, 7, 67);
      message_attr = attr(23, 7);
      blink_at_pause = blink;
    }
    MemoryPlatform::sleep_ms(ms);
  }
};

// Written from column 4, so index i lies in column 4 + i: the foreground cell at column 37 covers
// indexes 33 and 34, the background cell at column 50 covers 46 and 47. The right part is a colour
// legend of 16 rows, while only the first 12 rows have cells.
const std::array<std::string, 16> labels = {
    "Menus      normal                                         0 Black",
    "           select                                         1 Blue",
    "           border                                         2 Green",
    "Windows    working area                                   3 Cyan",
    "           message                                        4 Red",
    "           error                                          5 Magenta",
    "Message    normal                                         6 Brown",
    "           warning                                        7 White",
    "Title      color                                          8 Dark gray",
    "Header     color                                          9 Light blue",
    "Blinking   mode                                          10 Light green",
    "           cursor                                        11 Light cyan",
    "                                                         12 Light red",
    "                                                         13 Lt. magenta",
    "                                                         14 Yellow",
    "                                                         15 Bright white",
};

using Word = std::int16_t ColorScheme::*;

// Which record word each grid cell edits.
struct Cell {
  Word fore;
  std::optional<Word> back;
};
// The index is the grid row. Rows 0 to 7 have two cells, rows 8 to 11 only the first, which is why
// the two columns wrap after different numbers of steps.
const std::array<Cell, 12> grid = {{
    {&ColorScheme::menu_fore, &ColorScheme::menu_back},
    {&ColorScheme::menu_sel_fore, &ColorScheme::menu_sel_back},
    {&ColorScheme::menu_border_fore, &ColorScheme::menu_border_back},
    {&ColorScheme::window_fore, &ColorScheme::window_back},
    {&ColorScheme::window_msg_fore, &ColorScheme::window_msg_back},
    {&ColorScheme::window_err_fore, &ColorScheme::window_err_back},
    {&ColorScheme::message_fore, &ColorScheme::message_back},
    {&ColorScheme::warning_fore, &ColorScheme::warning_back},
    {&ColorScheme::title_fore, std::nullopt},
    {&ColorScheme::header_fore, std::nullopt},
    {&ColorScheme::blink_mode, std::nullopt},
    {&ColorScheme::cursor_value, std::nullopt},
}};

constexpr std::array<int, 2> cell_col = {37, 50};  // screen columns
int cell_row(int grid_row) { return 6 + grid_row; }

std::string file_image(const ColorScheme& c) {
  auto bytes = to_bytes(c);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string pad2(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? s + " " : s;
}

struct ColourSetupTest : ::testing::Test {
  TestMachine tm;
  MemoryPlatform& m = tm.m;
  TempDir dir;
  std::string original_file;

  // Besides running before each test, it is called inside tests that need the starting record,
  // blink mode and file again, so it must set them without relying on what an earlier run left.
  void SetUp() override {
    home_path = dir.path.string();
    dos::set_home(home_path);
    colour_ini_path = home_path + "/vlmcolor.ini";
    dirs_ini_path = home_path + "/vlmdirs.ini";
    // A different value in every edited word, so a cell tied to the wrong word shows.
    ColorScheme& c = color_scheme;
    c.menu_fore = 0;
    c.menu_back = 3;
    c.menu_sel_fore = 14;
    c.menu_sel_back = 4;
    c.menu_border_fore = 5;
    c.menu_border_back = 6;
    c.window_fore = 15;
    c.window_back = 1;
    c.window_msg_fore = 9;
    c.window_msg_back = 10;
    c.window_err_fore = 11;
    c.window_err_back = 12;
    c.message_fore = 26;
    c.message_back = 2;
    c.warning_fore = 30;
    c.warning_back = 5;
    c.title_fore = 7;
    c.header_fore = 8;
    c.blink_mode = 1;
    c.cursor_value = 13;
    // Words the screen does not edit, with values that are not the defaults.
    c.spare_word = 77;
    c.title_back = 2;
    c.box_horizontal = 205;
    set_blink(1);
    original_file = file_image(color_scheme);
    dir.write("vlmcolor.ini", original_file);
  }

  int sel() const { return attr_of(color_scheme.menu_sel_fore, color_scheme.menu_sel_back); }
  int win() const { return attr_of(color_scheme.window_fore, color_scheme.window_back); }

  // The queued keys run out while colour_setup waits for another one, and the exception leaves the
  // picture in memory for the caller. The record must still be unchanged then, because edits reach
  // it only through a save.
  void run_to_wait() {
    const std::string before = file_image(color_scheme);
    EXPECT_THROW(colour_setup(), KeyScriptExhausted);
    EXPECT_EQ(file_image(color_scheme), before);
    // The exception ends the screen before its normal exit, so the full 25 by 80 window is set
    // here for the reads and runs that follow.
    set_window(1, 1, 25, 80);
  }
  // For a script that ends with Esc or a save key. A key left over means that the screen ended
  // early or took an entry the test expected it to refuse.
  void run_through() {
    EXPECT_EQ(colour_setup(), 0) << m.dump();
    EXPECT_EQ(m.keys_left(), 0u);
  }
  std::string file() const { return dir.read("vlmcolor.ini"); }
};

TEST_F(ColourSetupTest, LayoutCellByCell) {
  run_to_wait();

  EXPECT_EQ(m.text(25, 2, 75),
            " Select [\x18 \x19 <- ->]   Change [Enter]   Quit [ESC]   Save [ALT+S]           ")
      << m.dump();
  EXPECT_EQ(m.attr(25, 2), attr_of(0, 6));
  EXPECT_EQ(m.attr(25, 76), attr_of(0, 6));

  EXPECT_EQ(m.ch(3, 2), 218);
  EXPECT_EQ(m.ch(3, 27), 205);
  const std::string title = " C o l o r  S e t u p ";
  EXPECT_EQ(m.text(3, 28, static_cast<int>(title.size())), title) << m.dump();
  EXPECT_EQ(m.attr(3, 28), win());
  EXPECT_EQ(m.ch(3, 28 + static_cast<int>(title.size())), 205);
  EXPECT_EQ(m.ch(24, 79), 217);
  const std::string heading = "                             Forground    Background       Color";
  EXPECT_EQ(m.text(4, 4, static_cast<int>(heading.size())), heading);
  EXPECT_EQ(m.attr(4, 4), win());
  EXPECT_EQ(m.ch(5, 4), ' ');
  EXPECT_EQ(m.attr(5, 4), win());
  // Cleared before the text colour was set.
  EXPECT_EQ(m.attr(5, 5), attr_of(0, 1));

  for (int r = 0; r < 16; ++r) {
    SCOPED_TRACE(r);
    const int row = 6 + r;
    const std::string& label = labels[r];
    const int len = static_cast<int>(label.size());
    // Outside the cells the label text stands as written.
    EXPECT_EQ(m.text(row, 4, 33), label.substr(0, 33)) << m.dump();
    EXPECT_EQ(m.text(row, 52, len - 48), label.substr(48)) << m.dump();
    EXPECT_EQ(m.attr(row, 4 + len - 1), win());
    // Rows 12 to 15 carry only the legend. Leaving here also keeps grid[r], which has 12 entries,
    // within its bounds.
    if (r >= 12) {
      EXPECT_EQ(m.text(row, 37, 2), "  ");
      EXPECT_EQ(m.text(row, 50, 2), "  ");
      continue;
    }
    const int fore = color_scheme.*grid[r].fore;
    EXPECT_EQ(m.text(row, 37, 2), pad2(fore)) << m.dump();
    EXPECT_EQ(m.attr(row, 37), r == 0 ? sel() : win());
    EXPECT_EQ(m.attr(row, 38), r == 0 ? sel() : win());
    if (grid[r].back) {
      // The first star belongs to the .* operator; the second takes the member pointer out of the
      // optional.
      EXPECT_EQ(m.text(row, 50, 2), pad2(color_scheme.**grid[r].back)) << m.dump();
    } else {
      EXPECT_EQ(m.text(row, 50, 2), "  ") << m.dump();
    }
    EXPECT_EQ(m.attr(row, 50), win());
  }
}

struct NavigationCase {
  const char* name;
  std::vector<Key> keys;
  int row, col;
};

std::vector<Key> repeat(Key k, int n) { return std::vector<Key>(n, k); }
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(ColourSetupTest, NavigationWrapsPerColumnAndTogglesColumns) {
  // Twelve steps down return to row 0 in the foreground column, eight in the background column.
  // Capital letters act as arrows: from (0,0) P leads to (1,0), M to (1,1), P to (2,1), K to (2,0)
  // and H to (1,0).
  const std::vector<NavigationCase> cases = {
      {"start", {}, 0, 0},
      {"down", {keys::down}, 1, 0},
      {"down to the cursor row", repeat(keys::down, 11), 11, 0},
      {"down wraps in the foreground column", repeat(keys::down, 12), 0, 0},
      {"up wraps to the cursor row", {keys::up}, 11, 0},
      {"right toggles", {keys::right}, 0, 1},
      {"left also wraps to the background", {keys::left}, 0, 1},
      {"right twice comes back", {keys::right, keys::right}, 0, 0},
      {"down in the background column", std::vector<Key>{keys::right} + repeat(keys::down, 7), 7, 1},
      {"down wraps in the background column", std::vector<Key>{keys::right} + repeat(keys::down, 8),
       0, 1},
      {"up wraps in the background column", {keys::right, keys::up}, 7, 1},
      {"left stays on the title row", repeat(keys::down, 8) + std::vector<Key>{keys::left}, 8, 0},
      {"right stays on the cursor row", {keys::up, keys::right}, 11, 0},
      {"capital letters move", {Key{'P', 0}, Key{'M', 0}, Key{'P', 0}, Key{'K', 0}, Key{'H', 0}}, 1,
       0},
      {"ignored keys",
       {Key{'p', 0}, Key{'k', 0}, Key{'m', 0}, Key{'h', 0}, keys::pgdn, keys::ins, keys::home,
        keys::tab},
       0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m.push_keys(c.keys);
    run_to_wait();
    for (int r = 0; r < 12; ++r) {
      // Looks at each existing cell, so a highlight left behind by a move fails the test just as a
      // missing one does.
      for (int col = 0; col < (grid[r].back ? 2 : 1); ++col) {
        const bool current = r == c.row && col == c.col;
        EXPECT_EQ(m.attr(cell_row(r), cell_col[col]), current ? sel() : win())
            << "cell " << r << "," << col << "\n"
            << m.dump();
      }
    }
  }
}

TEST_F(ColourSetupTest, CellsAreShownInTwoAndRedrawnInThreeCharacters) {
  color_scheme.window_err_fore = -12;
  run_to_wait();
  EXPECT_EQ(m.text(cell_row(5), 37, 3), "-1 ") << m.dump();
  // Five steps reach row 5 and the sixth leaves it, so the cell has been redrawn by then and has
  // room for -12, where the first drawing cut it to -1.
  m.push_keys(repeat(keys::down, 6));
  run_to_wait();
  EXPECT_EQ(m.text(cell_row(5), 37, 3), "-12") << m.dump();
}

struct EditCase {
  const char* name;
  std::vector<Key> keys;  // from the first cell
  std::string typed;      // then typed; Alt+S follows
  Word word;
  int stored;
};

TEST_F(ColourSetupTest, EditsAreBoundedAndReopenUntilAccepted) {
  const std::vector<Key> enter{keys::enter};
  // A refused number reopens the editor, so typed holds the refused entry followed by the accepted
  // one. In "12312\r" the third digit closes the entry without Enter, 123 is refused, and the
  // remaining 12 is taken. Foregrounds reach 31 in blink mode, backgrounds and the cursor value
  // 15.
  const std::vector<EditCase> cases = {
      {"40 is above a background bound", {keys::right, keys::enter}, "40\r7\r",
       &ColorScheme::menu_back, 7},
      {"123 ends with its third digit and is refused", {keys::right, keys::enter}, "12312\r",
       &ColorScheme::menu_back, 12},
      {"a minus sign gives a negative number", {keys::enter}, "-5\r9\r", &ColorScheme::menu_fore,
       9},
      {"Esc in the editor stores 0", {keys::down, keys::enter, keys::esc}, "",
       &ColorScheme::menu_sel_fore, 0},
      {"Enter alone keeps the value", {keys::down, keys::enter, keys::enter}, "",
       &ColorScheme::menu_sel_fore, 14},
      {"a foreground accepts 31 in blink mode", {keys::enter}, "31\r", &ColorScheme::menu_fore,
       31},
      {"a background refuses 16", {keys::right, keys::enter}, "16\r15\r", &ColorScheme::menu_back,
       15},
      {"the blink mode is at most 1", repeat(keys::down, 10) + enter, "2\r0\r",
       &ColorScheme::blink_mode, 0},
      {"the cursor value is at most 15", repeat(keys::down, 11) + enter, "16\r15\r",
       &ColorScheme::cursor_value, 15},
      {"the header takes a blinking colour", repeat(keys::down, 9) + enter, "32\r20\r",
       &ColorScheme::header_fore, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case saves, so the starting values have to come back first. The blink mode case stores
    // 0, which lowers the foreground bound to 15, and the header case after it needs 20 to be
    // accepted.
    SetUp();
    m.push_keys(c.keys);
    m.type(c.typed);
    m.push_key(keys::alt_s);
    run_through();
    EXPECT_EQ(color_scheme.*c.word, c.stored);
  }
}

TEST_F(ColourSetupTest, ForegroundBoundFollowsTheWorkingBlinkMode) {
  // Blink mode off in this visit: the first foreground then takes at most 15,
  // while message_fore keeps the 26 it already holds.
  m.push_keys(repeat(keys::down, 10) + std::vector<Key>{keys::enter});
  m.type("0\r");
  m.push_keys(repeat(keys::up, 10) + std::vector<Key>{keys::enter});
  // 31 is refused because the edited blink mode is already 0, although nothing has been saved yet;
  // 7 answers the reopened editor.
  m.type("31\r7\r");
  m.push_key(keys::alt_s);
  run_through();
  EXPECT_EQ(color_scheme.blink_mode, 0);
  EXPECT_EQ(color_scheme.menu_fore, 7);
  EXPECT_EQ(color_scheme.message_fore, 26);
}

TEST_F(ColourSetupTest, EscLeavesRecordBlinkModeAndFileUnchanged) {
  m.push_keys(repeat(keys::down, 10) + std::vector<Key>{keys::enter});
  m.type("0\r");
  m.push_keys({keys::up, keys::up, keys::enter});
  m.type("3\r");
  m.push_key(keys::esc);
  run_through();
  EXPECT_EQ(file_image(color_scheme), original_file);
  EXPECT_TRUE(m.blink);
  EXPECT_EQ(file(), original_file);
  EXPECT_FALSE(dir.exists("vlmcolor.ini.tmp"));
}

TEST_F(ColourSetupTest, SaveAppliesBlinkModeAndWritesTheWholeRecord) {
  // A plain character with code 31 must save just as Alt+S does.
  for (Key save_key : {keys::alt_s, Key{31, 0}}) {
    SCOPED_TRACE(save_key.ch);
    SetUp();
    // Title colour 2, blink mode 0.
    m.push_keys(repeat(keys::down, 8) + std::vector<Key>{keys::enter});
    m.type("2\r");
    m.push_keys({keys::down, keys::down, keys::enter});
    m.type("0\r");
    m.push_key(save_key);
    run_through();

    EXPECT_FALSE(m.blink);
    EXPECT_EQ(screen.blink_enabled, 0);
    // The words take two bytes, low byte first, so one assignment per word is enough: the high
    // bytes of the old 7 and 1 are 0 already. Comparing the whole file also proves that words
    // without a cell, such as spare_word, are written back unchanged.
    std::string expected = original_file;
    expected[40] = 2;  // title_fore
    expected[52] = 0;  // blink_mode
    EXPECT_EQ(file(), expected);
    EXPECT_FALSE(dir.exists("vlmcolor.ini.tmp"));
    EXPECT_EQ(m.beeps, 0);

    // The title line is redrawn in the new colours, the window is the whole screen.
    EXPECT_EQ(m.text(1, 12, 56), std::string(program_title));
    EXPECT_EQ(m.attr(1, 12), 2 << 4 | 2);
    EXPECT_EQ(screen.win_bottom, 24);
    EXPECT_EQ(screen.win_right, 79);
    EXPECT_EQ(m.text(10, 2, 78), std::string(78, ' '));
  }
}

TEST_F(ColourSetupTest, FailedSaveKeepsTheNewColoursInForce) {
  PauseWatcher watcher;
  // Installed before SetUp, so that the set_blink(1) in there acts on the watcher and not on m.
  set_platform(&watcher);
  SetUp();
  // A directory under the file's name makes opening the file for writing fail.
  std::filesystem::remove(dir.path / "vlmcolor.ini");
  std::filesystem::create_directory(dir.path / "vlmcolor.ini");

  // Blink mode off, warning background 3.
  watcher.push_keys(repeat(keys::down, 10) + std::vector<Key>{keys::enter});
  watcher.type("0\r");
  watcher.push_keys({keys::up, keys::up, keys::up, keys::right, keys::enter});
  watcher.type("3\r");
  watcher.push_key(keys::alt_s);
  EXPECT_EQ(colour_setup(), 0) << watcher.dump();
  EXPECT_EQ(watcher.keys_left(), 0u);

  EXPECT_EQ(watcher.message,
            " ERROR could not open file vlmcolor.ini new color values not saved ")
      << watcher.dump();
  // Drawn after the switch to bright backgrounds, in the new warning colours.
  EXPECT_FALSE(watcher.blink_at_pause);
  // warning_fore is still 30, but with blink mode off only its low four bits count: 3 << 4 | 14 is
  // 0x3E, without the 0x80 that attr_of would add.
  EXPECT_EQ(watcher.message_attr, 3 << 4 | 14);
  EXPECT_EQ(watcher.beeps, 1);
  EXPECT_EQ(watcher.pauses, 1);

  EXPECT_EQ(color_scheme.blink_mode, 0);
  EXPECT_EQ(color_scheme.warning_back, 3);
  EXPECT_FALSE(watcher.blink);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path / "vlmcolor.ini"));
  EXPECT_FALSE(dir.exists("vlmcolor.ini.tmp"));
  // The watcher is a local object, so the platform must point to m again before the watcher is
  // destroyed.
  set_platform(&m);
}

}  // namespace
}  // namespace vlm
