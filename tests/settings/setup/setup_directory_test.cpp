/*
 * Runs directory_setup with scripted keys on an in-memory screen and checks the six path fields as
 * drawn, as kept in dir_settings and as written to disk. The fixture loads known slots and colours
 * and writes the matching file into a temporary directory. As long as keys remain the screen works
 * on its own values; run_to_wait stops it there to read cells, and run_through takes it to Esc or
 * a save. Screen order and file order of the slots differ, so slot_at and file_offset translate a
 * field number for the checks.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/paths.h"
#include "screen/color_scheme.h"
#include "screen/frames.h"
#include "screen/primitives.h"
#include "settings/app_state.h"
#include "settings/dir_settings.h"
#include "settings/setup/settings_files.h"
#include "settings/setup/setup_screens.h"
#include "support/test_machine.h"
#include "testkit/dos_faults.h"

namespace vlm {
namespace {

using test::TempDir;
using test::TestMachine;

// Attribute of a cell drawn in blink mode.
std::uint8_t attr_of(int fore, int back) {
  // The warning colours of this fixture, 30 on 6, give 0x80 | 0x60 | 0x0E = 0xEE, while the window
  // colours 14 on 1 give 0x1E without the blink bit.
  return static_cast<std::uint8_t>((fore > 15 ? 0x80 : 0) | ((back & 7) << 4) | (fore & 15));
}

// Captures the message row while the screen pauses (the only time the save
// error is on screen).
struct PauseWatcher : MemoryPlatform {
  std::string message;
  std::vector<std::uint8_t> message_attrs;
  bool blink_at_pause = false;
  int pauses = 0;
  void sleep_ms(int ms) override {
    if (pauses++ == 0) {
      message = text(23, 7, 67);
      // Element 0 belongs to column 7. The range is 67 cells wide, three more than the 64
      // characters of the expected message, so the test compares only the first 64.
      for (int c = 7; c < 7 + 67; ++c) message_attrs.push_back(attr(23, c));
      blink_at_pause = blink;
    }
    MemoryPlatform::sleep_ms(ms);
  }
};

// Each label is 37 characters long and starts in column 4, which puts the value in column 41.
const std::array<std::string, 6> labels = {
    "Home Directory        [Drive:Path] : ", "Script File Directory [Drive:Path] : ",
    "Log File Directory    [Drive:Path] : ", "CD-ROM                    [Drive:] : ",
    "Editor                      [Name] : ", "CD Description Filename [Name.Ext] : ",
};

// The slots in screen order.
Slot& slot_at(int field) {
  // The drive is the fourth field on screen but the second slot in the file, at offset 31. A slot
  // takes 31 bytes, 30 characters and a terminator, so the file order is home 0, drive 31, script
  // 62, log 93, editor 124 and description name 155.
  static const std::array<Slot DirSettings::*, 6> order = {
      &DirSettings::home_dir, &DirSettings::script_dir, &DirSettings::log_dir,
      &DirSettings::cdrom_drive, &DirSettings::editor, &DirSettings::descr_name};
  return dir_settings.*order[field];
}

// Byte offset of each screen field in the file.
constexpr std::array<int, 6> file_offset = {0, 62, 93, 31, 124, 155};

// Screen row of a field's value (column 41).
int value_row(int field) { return 6 + 2 * field; }

std::string file_image(const DirSettings& d) {
  auto bytes = to_bytes(d);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

struct DirectorySetupTest : ::testing::Test {
  TestMachine tm;
  MemoryPlatform& m = tm.m;
  TempDir dir;
  std::string original_file;

  void SetUp() override {
    home_path = dir.path.string();
    dos::set_home(home_path);
    dirs_ini_path = home_path + "/vlmdirs.ini";
    colour_ini_path = home_path + "/vlmcolor.ini";
    set_blink(1);
    // Distinct colours, so a colour taken from the wrong field shows.
    color_scheme.menu_fore = 2;
    color_scheme.menu_border_back = 5;
    color_scheme.window_fore = 14;
    color_scheme.window_back = 1;
    color_scheme.menu_sel_fore = 11;
    color_scheme.menu_sel_back = 4;
    color_scheme.warning_fore = 30;
    color_scheme.warning_back = 6;
    set_slot(dir_settings.home_dir, "C:\\VELMORA");
    set_slot(dir_settings.script_dir, "C:\\SCRIPTS\\OUT");
    set_slot(dir_settings.log_dir, "C:\\LOGS");
    // "D:", its terminator, then what an older, longer value left behind.
    set_slot(dir_settings.cdrom_drive, "D:\\OLD");
    dir_settings.cdrom_drive[2] = '\0';
    set_slot(dir_settings.editor, "edit");
    set_slot(dir_settings.descr_name, "files.bbs");
    // Marks both ends of the reserved bytes, which no field shows, so that a save which drops or
    // clears them is noticed.
    dir_settings.reserved.front() = 0xAA;
    dir_settings.reserved.back() = 0x55;
    original_file = file_image(dir_settings);
    dir.write("vlmdirs.ini", original_file);
  }

  int sel() const { return attr_of(color_scheme.menu_sel_fore, color_scheme.menu_sel_back); }
  int win() const { return attr_of(color_scheme.window_fore, color_scheme.window_back); }
  // Blank cells of the working area: cleared before the text colour is set.
  int cleared() const { return attr_of(color_scheme.menu_fore, color_scheme.window_back); }

  // Runs the screen until the key script runs out, so the screen stays as
  // drawn at its wait for a key. The record must not change on the way.
  void run_to_wait() {
    const std::string before = file_image(dir_settings);
    EXPECT_THROW(directory_setup(), KeyScriptExhausted);
    EXPECT_EQ(file_image(dir_settings), before);
    // The exception left the screen's smaller window in force; reads and later runs start from the
    // full one.
    set_window(1, 1, 25, 80);
  }
  // Runs the screen to its end with every key used.
  void run_through() {
    EXPECT_EQ(directory_setup(), 0) << m.dump();
    EXPECT_EQ(m.keys_left(), 0u);
  }
  std::string file() const { return dir.read("vlmdirs.ini"); }
};

TEST_F(DirectorySetupTest, LayoutCellByCell) {
  run_to_wait();

  EXPECT_EQ(m.text(25, 2, 75),
            " Select [\x18 \x19]   Change [Enter]   Quit [ESC]   Save [ALT+S]                 ")
      << m.dump();
  for (int c = 2; c <= 76; ++c) EXPECT_EQ(m.attr(25, c), attr_of(2, 5)) << "status column " << c;

  // Frame around the working window with the title on its top line.
  EXPECT_EQ(m.ch(3, 2), 218);
  EXPECT_EQ(m.ch(3, 23), 196);
  const std::string title = " D i r e c t o r y  S e t u p ";
  EXPECT_EQ(m.text(3, 24, static_cast<int>(title.size())), title);
  EXPECT_EQ(m.ch(3, 24 + static_cast<int>(title.size())), 196);
  EXPECT_EQ(m.ch(3, 79), 191);
  EXPECT_EQ(m.ch(13, 2), 179);
  EXPECT_EQ(m.ch(13, 79), 179);
  EXPECT_EQ(m.ch(24, 2), 192);
  EXPECT_EQ(m.ch(24, 79), 217);
  for (int c = 2; c <= 79; ++c) EXPECT_EQ(m.attr(3, c), win()) << "top frame column " << c;

  // The drive is expected as "D:" alone, because the text ends at the terminator and the old bytes
  // behind it stay hidden.
  const std::array<std::string, 6> values = {"C:\\VELMORA", "C:\\SCRIPTS\\OUT", "C:\\LOGS",
                                             "D:",         "edit",             "files.bbs"};
  for (int i = 0; i < 6; ++i) {
    const int row = value_row(i);
    EXPECT_EQ(m.text(row, 4, 37), labels[i]) << m.dump();
    EXPECT_EQ(m.attr(row, 4), win());
    EXPECT_EQ(m.attr(row, 40), win());
    const int len = static_cast<int>(values[i].size());
    EXPECT_EQ(m.text(row, 41, len), values[i]) << "field " << i << "\n" << m.dump();
    // The highlight is as long as the value, not as the field: "C:\VELMORA" takes columns 41 to 50
    // in the selection colours, and column 51 still has the colours of the cleared window.
    for (int c = 41; c < 41 + len; ++c) EXPECT_EQ(m.attr(row, c), i == 0 ? sel() : win()) << i;
    EXPECT_EQ(m.ch(row, 41 + len), ' ');
    EXPECT_EQ(m.attr(row, 41 + len), cleared()) << "field " << i;
  }
  // The single blanks above and between the labels are written in the text colours.
  for (int row : {4, 5, 7, 9, 11, 13, 15}) {
    EXPECT_EQ(m.ch(row, 4), ' ');
    EXPECT_EQ(m.attr(row, 4), win()) << "row " << row;
    EXPECT_EQ(m.attr(row, 5), cleared()) << "row " << row;
  }
  EXPECT_EQ(m.text(23, 3, 76), std::string(76, ' '));
  EXPECT_EQ(m.attr(23, 40), cleared());
}

TEST_F(DirectorySetupTest, LongValueFromTheFileIsShownWhole) {
  // Twenty characters, more than the 13 the editor field accepts when typed; the limit must not
  // cut a value that was loaded.
  set_slot(dir_settings.editor, "c:\\tools\\editors\\edt");
  run_to_wait();
  EXPECT_EQ(m.text(value_row(4), 41, 20), "c:\\tools\\editors\\edt") << m.dump();
}

struct NavigationCase {
  const char* name;
  std::vector<Key> keys;
  int field;
};

TEST_F(DirectorySetupTest, NavigationWrapsAndIgnoresOtherKeys) {
  const Key cap_p{'P', 0}, cap_h{'H', 0};
  // The six fields form a ring, so six steps down end on field 0 and one step up from there on
  // field 5. Left and right do nothing here, unlike in a screen with two columns.
  const std::vector<NavigationCase> cases = {
      {"start", {}, 0},
      {"down", {keys::down}, 1},
      {"down to the last", {keys::down, keys::down, keys::down, keys::down, keys::down}, 5},
      {"down wraps", std::vector<Key>(6, keys::down), 0},
      {"up wraps", {keys::up}, 5},
      {"up twice", {keys::up, keys::up}, 4},
      {"down down up", {keys::down, keys::down, keys::up}, 1},
      {"capital P is down", {cap_p}, 1},
      {"capital H is up", {cap_h}, 5},
      {"ignored keys",
       {Key{'p', 0}, Key{'h', 0}, keys::left, keys::right, keys::pgdn, keys::del, Key{'Q', 0},
        keys::tab, keys::home},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m.push_keys(c.keys);
    run_to_wait();
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(m.attr(value_row(i), 41), i == c.field ? sel() : win()) << "field " << i << "\n"
                                                                         << m.dump();
    }
  }
}

struct EditCase {
  const char* name;
  int field;
  std::string loaded;    // slot value before the screen opens
  std::vector<Key> keys;  // after moving to the field and pressing Enter
  std::string typed;      // typed after those keys
  std::string stored;     // shown, kept in the record and written after Alt+S
};

TEST_F(DirectorySetupTest, EditsAreUpperCasedExceptTheEditor) {
  const std::string thirty = "e:\\bbs\\cdrom\\scripts\\abcdefghi";
  ASSERT_EQ(thirty.size(), 30u);
  // Fields close by themselves when full: the third character of "e:\x" ends the drive field, and
  // the x then reaches the key loop, which ignores it. The editor takes 13 characters, so the z of
  // "vim-with-optsz" is lost in the same way. Leaving a field by Esc or an empty Enter keeps its
  // text but still upper-cases it, except for the editor.
  const std::vector<EditCase> cases = {
      {"drive typed in lower case", 3, "D:", {}, "d:\r", "D:"},
      {"a third character ends the drive field", 3, "D:", {}, "e:\\x", "E:\\"},
      {"thirty characters end a directory field", 0, "C:\\VELMORA", {}, thirty,
       "E:\\BBS\\CDROM\\SCRIPTS\\ABCDEFGHI"},
      {"Enter then Esc upper-cases a loaded value", 5, "files.bbs", {keys::esc}, "", "FILES.BBS"},
      {"Enter on an empty field upper-cases too", 2, "c:\\logs", {keys::enter}, "", "C:\\LOGS"},
      {"the editor keeps its case", 4, "edit", {}, "nano -w\r", "nano -w"},
      {"a long editor is kept whole by Esc", 4, "c:\\tools\\editors\\edt", {keys::esc}, "",
       "c:\\tools\\editors\\edt"},
      {"a new editor takes at most 13 characters", 4, "c:\\tools\\editors\\edt", {},
       "vim-with-optsz", "vim-with-opts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_slot(slot_at(c.field), c.loaded);
    // Queues the same edit for two runs. The first stops before a save and leaves the record
    // alone, so the second starts from the same loaded value.
    const auto push_edit = [&] {
      for (int i = 0; i < c.field; ++i) m.push_key(keys::down);
      m.push_key(keys::enter);
      m.push_keys(c.keys);
      m.type(c.typed);
    };

    // The edited value as the key loop shows it.
    push_edit();
    run_to_wait();
    const int row = value_row(c.field);
    const int len = static_cast<int>(c.stored.size());
    EXPECT_EQ(m.text(row, 41, len), c.stored) << m.dump();
    EXPECT_EQ(m.attr(row, 41), sel());
    // After an edit the rest of the 31 columns, 41 to 71, must be blank, so nothing of a longer
    // old value remains. Column 71 has the window colours, which shows that the highlight does not
    // cover the padding.
    EXPECT_EQ(m.text(row, 41 + len, 31 - len), std::string(31 - len, ' ')) << m.dump();
    EXPECT_EQ(m.attr(row, 41 + 30), win());

    // The same edit saved.
    push_edit();
    m.push_key(keys::alt_s);
    run_through();
    EXPECT_EQ(slot_text(slot_at(c.field)), c.stored);
    const std::string saved = file();
    ASSERT_EQ(saved.size(), 392u);
    // One byte more than the text is compared, so a missing terminator fails even when the
    // characters are right.
    EXPECT_EQ(saved.substr(file_offset[c.field], c.stored.size() + 1), c.stored + '\0');
  }
}

TEST_F(DirectorySetupTest, EscLeavesRecordAndFileUnchanged) {
  // Edits a directory, the drive and the editor before Esc, so fields with different length limits
  // and case rules are all discarded.
  m.push_key(keys::enter);
  m.type("x:\\other\r");
  m.push_keys({keys::down, keys::down, keys::down, keys::enter});
  m.type("q:\r");
  m.push_keys({keys::down, keys::enter});
  m.type("vi\r");
  m.push_key(keys::esc);
  run_through();

  EXPECT_EQ(file_image(dir_settings), original_file);
  EXPECT_EQ(file(), original_file);
  EXPECT_FALSE(dir.exists("vlmdirs.ini.tmp"));

  // Leaving: full-screen window, working area cleared, title line redrawn.
  EXPECT_EQ(screen.win_top, 0);
  EXPECT_EQ(screen.win_left, 0);
  EXPECT_EQ(screen.win_bottom, 24);
  EXPECT_EQ(screen.win_right, 79);
  EXPECT_EQ(m.text(1, 12, 56), std::string(program_title)) << m.dump();
  for (int row : {3, 6, 14, 24}) {
    EXPECT_EQ(m.text(row, 2, 78), std::string(78, ' ')) << m.dump();
    EXPECT_EQ(m.attr(row, 41), win());
  }
}

TEST_F(DirectorySetupTest, SaveWritesTheWholeRecord) {
  // The second pass starts from the record the first one saved. Typing the same drive again gives
  // the same bytes, so one expected image serves both save keys.
  for (Key save_key : {keys::alt_s, Key{31, 0}}) {
    SCOPED_TRACE(save_key.ch);
    m.push_keys({keys::down, keys::down, keys::down, keys::enter});
    m.type("e:\r");
    m.push_key(save_key);
    run_through();

    // Starts as zero bytes, so the unused rest of each slot must be zero too. The replacements
    // have the length of what they replace and therefore do not shift the later offsets.
    std::string expected(392, '\0');
    expected.replace(0, 10, "C:\\VELMORA");
    // The length 6 is needed because a string built from the literal alone would stop at the
    // embedded zero byte.
    expected.replace(31, 6, std::string("E:\0OLD", 6));  // bytes after the terminator stay
    expected.replace(62, 14, "C:\\SCRIPTS\\OUT");
    expected.replace(93, 7, "C:\\LOGS");
    expected.replace(124, 4, "edit");
    expected.replace(155, 9, "files.bbs");
    expected[186] = '\xAA';
    expected[391] = '\x55';
    EXPECT_EQ(file(), expected);
    EXPECT_EQ(slot_text(dir_settings.cdrom_drive), "E:");
    EXPECT_FALSE(dir.exists("vlmdirs.ini.tmp"));
    EXPECT_EQ(m.beeps, 0);
  }
}

struct FailedSaveCase {
  const char* name;
  // A plain function pointer is enough, since the lambdas capture nothing and get the directory as
  // an argument.
  void (*arrange)(const TempDir&);
};

TEST_F(DirectorySetupTest, FailedSaveShowsTheErrorAndKeepsTheNewValues) {
  // The two cases fail at different moments: the first when the file is opened, the second after
  // 100 of the 392 bytes, when a save writing straight over the old file would already have
  // damaged it.
  const std::vector<FailedSaveCase> cases = {
      {"path taken by a directory",
       [](const TempDir& d) {
         std::filesystem::remove(d.path / "vlmdirs.ini");
         std::filesystem::create_directory(d.path / "vlmdirs.ini");
       }},
      {"disk full after 100 bytes",
       [](const TempDir&) {
         dos::Faults f;
         f.write_limit = 100;
         dos::inject_faults(f);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case leaves a directory under this name, and SetUp could not write its file there
    // until it is gone.
    std::filesystem::remove_all(dir.path / "vlmdirs.ini");
    PauseWatcher watcher;
    set_platform(&watcher);
    SetUp();
    c.arrange(dir);
    // Noted before the run, because it decides what must still be there afterwards: the directory,
    // or the old file.
    const bool was_directory = std::filesystem::is_directory(dir.path / "vlmdirs.ini");

    watcher.push_keys({keys::down, keys::down, keys::down, keys::enter});
    watcher.type("e:\r");
    watcher.push_key(keys::alt_s);
    EXPECT_EQ(directory_setup(), 0);
    EXPECT_EQ(watcher.keys_left(), 0u);

    const std::string message = " ERROR could not open file vlmdirs.ini new directorys not saved ";
    EXPECT_EQ(watcher.message.substr(0, 64), message) << watcher.dump();
    EXPECT_EQ(watcher.message_attrs[0], attr_of(30, 6));
    EXPECT_EQ(watcher.message_attrs[63], attr_of(30, 6));
    EXPECT_EQ(watcher.beeps, 1);
    EXPECT_EQ(watcher.pauses, 1);
    // slept_ms is counted by the base class, so this also needs the watcher to pass its calls on.
    EXPECT_GT(watcher.slept_ms, 0);

    EXPECT_EQ(slot_text(dir_settings.cdrom_drive), "E:");
    if (was_directory) {
      EXPECT_TRUE(std::filesystem::is_directory(dir.path / "vlmdirs.ini"));
    } else {
      // The record already holds "E:", yet the file must keep the old contents to the last byte,
      // not a part of the new ones.
      EXPECT_EQ(file(), original_file);
    }
    EXPECT_FALSE(dir.exists("vlmdirs.ini.tmp"));
    // Faults and platform outlive the loop body, while the watcher does not, so both are reset
    // before the next case.
    dos::clear_faults();
    set_platform(&m);
  }
}

}  // namespace
}  // namespace vlm
