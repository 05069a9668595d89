/*
 * Runs the whole program on a machine kept in memory: scripted keys go in, and the screen cells,
 * cursor, shell commands, standard output and settings files are checked afterwards. The fixture
 * installs the recorder as the platform and points VELMORA and the current directory at a
 * temporary home, so a test only has to prepare files, push keys and start the program. A run ends
 * either when the key script is used up, which leaves the screen as it stood while waiting for a
 * key, or through the Exit menu. The program keeps its state in globals such as bar_selection,
 * cd_name and home_path, so tests that start it more than once reset that state before each
 * further run. What the recorder gathers, such as commands, beeps and pauses, is cleared by the
 * tests that count it.
 */
#include "shell/menu/shell.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dos/paths.h"
#include "platform/key_decoder.h"
#include "screen/color_scheme.h"
#include "screen/critical.h"
#include "screen/editors.h"
#include "screen/frames.h"
#include "screen/menus.h"
#include "screen/primitives.h"
#include "settings/app_state.h"
#include "settings/dir_settings.h"
#include "settings/setup/settings_files.h"
#include "support/iso_fixture.h"
#include "support/test_machine.h"

// POSIX leaves the declaration of this variable to the program; run_shell hands it to the child
// process.
extern char** environ;

namespace vlm {
namespace {

// The memory machine, with a copy of the screen at every pause, so that a
// message shown for the pause can be read after it was erased.
struct PauseRecorder : MemoryPlatform {
  // One whole screen for each call of sleep_ms, in order. It grows over several runs, so a test
  // that reads it in a loop has to clear it before each run.
  std::vector<CellBuffer> at_pause;
  void sleep_ms(int ms) override {
    // The copy is taken before the base class handles the pause, so it holds what the program had
    // drawn when it asked to wait.
    at_pause.push_back(cells());
    MemoryPlatform::sleep_ms(ms);
  }
  // Row and column count from 1 on a screen 80 cells wide: row 25, column 24 is index 24 * 80 + 23
  // = 1943. The low byte of a cell is its character. Only the first pause is read, and front()
  // needs at least one, so callers check at_pause before calling.
  std::string text_at_pause(int row, int col, int len) const {
    std::string s;
    for (int i = 0; i < len; ++i) s += static_cast<char>(at_pause.front()[(row - 1) * 80 + col - 1 + i] & 0xFF);
    return s;
  }
  std::uint8_t attr_at_pause(int row, int col) const {
    // The attribute is the high byte of the cell, found with the same index as the character.
    return static_cast<std::uint8_t>(at_pause.front()[(row - 1) * 80 + col - 1] >> 8);
  }
};

// Default colours as drawn in blink mode.
constexpr std::uint8_t title_attr = 0x34;    // red on cyan
// The high digit is the background and the low digit the foreground: 1 is blue, E is yellow.
constexpr std::uint8_t header_attr = 0x1E;   // yellow on blue
constexpr std::uint8_t item_attr = 0x30;     // black on cyan
constexpr std::uint8_t selected_attr = 0x4F; // bright white on red
constexpr std::uint8_t status_attr = 0x30;   // black on cyan
// Bit 7 makes the cell blink, so 0xCF is background 4 with foreground 15 plus blinking.
constexpr std::uint8_t warning_attr = 0xCF;  // blinking bright white on red

// The parts add up to 1 + 12 + 7 + 43 + 6 + 9 + 1 = 79 cells. This places " Conversion " at column
// 2, " Setup " at column 14 and " Exit " at column 64, the columns that the tests below probe for
// the selection.
const std::string menu_bar_row = " " " Conversion " " Setup " + std::string(43, ' ') + " Exit " +
                                 std::string(9, ' ') + " ";

// The mask drops the blink bit: 0xCF >> 4 is 12, and 12 & 7 gives background 4.
int background(std::uint8_t attribute) { return (attribute >> 4) & 7; }

// Left wraps from the first bar item to " Exit ", the first Enter opens its pull-down and the
// second takes "Return to DOS". With another item selected on the bar, the same keys would lead
// elsewhere.
const std::vector<Key> quit = {keys::left, keys::enter, keys::enter};  // from " Conversion "

// State shared by the tests. Members are built in the order declared, and alias takes home.path,
// so home has to stay above it.
struct ShellTest : ::testing::Test {
  test::TestMachine tm;
  PauseRecorder m;
  test::TempDir home;
  test::ShortAlias alias{home.path};

  ShellTest() {
    // The program gets only a pointer to m, so m has to outlive every run that a test starts.
    set_platform(&m);
    m.environment["VELMORA"] = home_dir();
    m.cwd = home_dir();
  }
  // The path through the short alias is used rather than the real one, because a home of more than
  // 30 characters is not stored whole in a settings slot.
  std::string home_dir() const { return alias.link.string(); }

  // Writes a complete directory settings file into the home. The three folders are "." and only
  // the drive and the editor vary; callers pass a single blank for a value that is not set. It has
  // to be called before the run that is to read the file.
  void write_dirs_file(const std::string& cdrom, const std::string& editor) {
    DirSettings d;
    set_slot(d.home_dir, ".");
    set_slot(d.script_dir, ".");
    set_slot(d.log_dir, ".");
    set_slot(d.cdrom_drive, cdrom);
    set_slot(d.editor, editor);
    DirBytes bytes = to_bytes(d);
    // The length is passed along so that zero bytes inside the record do not cut the string short.
    home.write("vlmdirs.ini", std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  // Starts the program and stops it where the key script runs out.
  void run_until_keys_run_out(const std::vector<Key>& ks = {}) {
    // The exception is expected when the program asks for a key and none is left. A normal return
    // therefore fails the test, and the cells still show what a user would be looking at.
    m.push_keys(ks);
    EXPECT_THROW(run_program(), KeyScriptExhausted);
  }
  // The given keys must end with " Conversion " selected on the bar and no pull-down open, since
  // the quit keys start from there. The check for zero keys left shows that the program did not
  // stop early.
  int run_and_quit(const std::vector<Key>& ks) {
    m.push_keys(ks);
    m.push_keys(quit);
    int status = run_program();
    EXPECT_EQ(m.keys_left(), 0u);
    return status;
  }
};

TEST_F(ShellTest, MainScreenAfterStartUp) {
  // A stale value, so that the -1 expected at the end shows that starting up cleared it.
  last_critical_error = 5;
  run_until_keys_run_out();

  // 11 blanks, the 56 characters of the title and 13 blanks fill the 80 columns, so the title
  // starts at column 12.
  EXPECT_EQ(m.text(1, 1, 80), std::string(11, ' ') + std::string(program_title) + std::string(13, ' '))
      << m.dump();
  EXPECT_EQ(m.attr(1, 12), title_attr);
  EXPECT_EQ(m.text(2, 1, 79), menu_bar_row) << m.dump();
  EXPECT_EQ(m.attr(2, 2), selected_attr);
  EXPECT_EQ(m.attr(2, 14), item_attr);
  EXPECT_EQ(m.attr(2, 64), item_attr);

  // The working area: a box filling rows 3 to 24, columns 2 to 79.
  EXPECT_EQ(m.ch(3, 2), 218);
  // The frame uses code page 437 line characters: 218, 191, 192 and 217 are the corners and 179 is
  // the upright edge.
  EXPECT_EQ(m.ch(3, 79), 191);
  EXPECT_EQ(m.ch(24, 2), 192);
  EXPECT_EQ(m.ch(24, 79), 217);
  for (int row = 4; row <= 23; ++row) {
    EXPECT_EQ(m.ch(row, 2), 179) << row;
    EXPECT_EQ(m.ch(row, 79), 179) << row << "\n" << m.dump();
    // Column 3 is the first cell inside the frame; background 1 is blue.
    EXPECT_EQ(background(m.attr(row, 3)), 1) << row;
  }
  struct Line {
    int row, col;
    std::string text;
  };
  const Line lines[] = {
      {6, 21, " C D   D E S C R I P T I O N   F I L E "},
      {9, 38, " T O "},
      {12, 12, " T R O V A N E   S C R I P T  F I L E   C O N V E R T E R"},
      {22, 12, " * * *  V E R S I O N  1.6    3 0 . 1 2 . 1 9 9 5  * * * "},
  };
  for (const Line& l : lines) {
    EXPECT_EQ(m.text(l.row, l.col, static_cast<int>(l.text.size())), l.text) << m.dump();
    EXPECT_EQ(m.attr(l.row, l.col), header_attr);
    // A blank just before the text shows that nothing else runs into it from the left.
    EXPECT_EQ(m.ch(l.row, l.col - 1), ' ');
  }
  // The maker and contact lines start where they belong.
  for (auto [row, col] : {std::pair{16, 18}, std::pair{19, 25}}) {
    EXPECT_EQ(m.ch(row, col), ' ');
    EXPECT_NE(m.ch(row, col + 1), ' ') << m.dump();
    EXPECT_EQ(m.attr(row, col + 1), header_attr);
    EXPECT_EQ(m.ch(row, col - 1), ' ');
  }

  // Status line.
  EXPECT_EQ(m.ch(25, 1), ' ');
  // The notice has 21 characters, and 57 blanks fill it up to 78, which covers columns 2 to 79.
  EXPECT_EQ(m.text(25, 2, 78), " CD-ROM drive not set" + std::string(57, ' ')) << m.dump();
  EXPECT_EQ(m.attr(25, 2), status_attr);
  EXPECT_EQ(m.attr(25, 79), status_attr);

  EXPECT_TRUE(m.blink);
  EXPECT_EQ(m.shape, hidden_cursor_shape);
  EXPECT_EQ(saved_cursor_shape, normal_cursor_shape);
  EXPECT_EQ(last_critical_error, -1);
  EXPECT_EQ(bar_selection, 0);
}

// A short fresh name in /tmp, so that a path shown on the status line fits it.
struct ShortName {
  std::filesystem::path path;
  ShortName() {
    char name[] = "/tmp/vlmXXXXXX";
    // mkdtemp replaces the X characters in the array and creates the directory, so the name is
    // taken as soon as the object exists.
    if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp");
    // The canonical form is kept because the notice shows a path with its links followed; if /tmp
    // were itself a link, the two texts would differ.
    path = std::filesystem::canonical(name);
  }
  ~ShortName() {
    // With an error code remove_all does not throw on a file system error, which a destructor must
    // not do. A path that a test has already removed is not an error either.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

TEST_F(ShellTest, NoticeShowsWhereTheCdRomDriveFinallyLies) {
  namespace fs = std::filesystem;
  ShortName cd;     // a directory standing for the mounted CD
  ShortName link;   // a link on the way to it
  ShortName gone;   // a mount point that is not there
  ShortName image;  // a CD-ROM image of that CD
  ShortName text;   // a plain file that is no image
  // Each ShortName starts as a directory. Where a link, an image, a plain file or nothing at all
  // is needed, the directory is removed first and its unique name used again.
  fs::remove(link.path);
  fs::create_directory_symlink(cd.path, link.path);
  fs::remove(gone.path);
  { std::ofstream(cd.path / "FILES.BBS") << "A.ZIP  a file\r\n"; }
  fs::remove(image.path);
  ASSERT_TRUE(test::make_iso(cd.path, image.path, test::IsoFlavour::plain));
  fs::remove(text.path);
  { std::ofstream(text.path) << "iso"; }
  ShortName fifo;   // a FIFO, which is no drive and never opened
  fs::remove(fifo.path);
  // A blocking open for reading on a FIFO waits until there is a writer. There is none here, so a
  // run that opened it that way would hang instead of failing.
  ASSERT_EQ(::mkfifo(fifo.path.c_str(), 0600), 0);

  struct Case {
    const char* name;
    std::string cdrom;
    // Receives the path drives/D below the home, which does not exist yet. A case may create that
    // entry itself or a neighbour of it.
    std::function<void(const fs::path& entry)> make;  // makes drives/D
    std::string shown;
  };
  const Case cases[] = {
      {"links followed to their end", "D:", [&](const fs::path& e) { fs::create_directory_symlink(link.path, e); },
       cd.path.string()},
      {"entry named with its colon", "D:", [&](const fs::path& e) {
         // Uses only the parent of the path it is given, so the entry is called "D:" and no plain
         // "D" exists.
         fs::create_directory_symlink(cd.path, e.parent_path() / "D:"); },
       cd.path.string()},
      {"link to a CD not mounted", "D:", [&](const fs::path& e) { fs::create_directory_symlink(gone.path, e); },
       gone.path.string() + " (not found)"},
      {"image file", "D:", [&](const fs::path& e) { fs::create_symlink(image.path, e); },
       image.path.string() + " (image, like a folder)"},
      {"file that is no image", "D:", [&](const fs::path& e) { fs::create_symlink(text.path, e); },
       text.path.string() + " (not a CD image)"},
      {"link to a FIFO", "D:", [&](const fs::path& e) { fs::create_symlink(fifo.path, e); },
       fifo.path.string() + " (not a directory)"},
      {"no entry for the letter", "E:", [&](const fs::path& e) { fs::create_directory_symlink(cd.path, e); },
       "no drive entry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The state is reset and the drives folder rebuilt for each case, since an entry left by the
    // previous one would make the creation of the next link fail.
    test::reset_process_state();
    fs::remove_all(home.path / "drives");
    fs::create_directories(home.path / "drives");
    c.make(home.path / "drives" / "D");
    write_dirs_file(c.cdrom, " ");
    run_until_keys_run_out();
    std::string expected = " CD-ROM " + c.cdrom + " -> " + c.shown;
    // resize would cut a longer text as readily as it pads a shorter one, so the expected notice
    // has to fit in the 78 columns first.
    ASSERT_LE(expected.size(), 78u);
    expected.resize(78, ' ');
    EXPECT_EQ(m.text(25, 2, 78), expected) << m.dump();
    EXPECT_EQ(m.attr(25, 2), status_attr);
  }
}

// Folder names are given as raw host bytes and compared with the bytes drawn on the screen, where
// each character takes one cell.
TEST_F(ShellTest, NoticeShowsTheHostPathInCodePage437) {
  namespace fs = std::filesystem;
  ShortName cd;
  struct Case {
    const char* name;
    std::string folder;  // bytes of the folder's name on the host
    std::string shown;
  };
  // The strings are split after some escapes because a hex escape takes in every hex digit that
  // follows: without the split, the letter b would become part of the number. The number of
  // question marks matters as well: the bytes 80 C0 AF give three, while a sequence cut off at the
  // end of the name gives one.
  const Case cases[] = {
      {"letters and box characters", "\xc3\xbc\xe2\x94\x8c", "\x81\xda"},
      {"no code page 437 character", "a\xe2\x82\xac" "b", "a?b"},
      {"control character", "a\x1b" "b", "a?b"},
      {"glyph of a control code", "\xe2\x99\xaa", "?"},
      {"broken character then ASCII", "\xe2\x94" "A", "?A"},
      {"stray continuation and overlong", "\x80\xc0\xaf", "???"},
      {"cut off at the end", "x\xf0\x9f\x98", "x?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::reset_process_state();
    // Only the last part of the path varies; the folder above it is plain ASCII and is expected
    // unchanged in the notice.
    const fs::path target = cd.path / c.folder;
    fs::create_directory(target);
    fs::remove_all(home.path / "drives");
    fs::create_directories(home.path / "drives");
    fs::create_directory_symlink(target, home.path / "drives" / "D");
    write_dirs_file("D:", " ");
    run_until_keys_run_out();
    std::string expected = " CD-ROM D: -> " + cd.path.string() + "/" + c.shown;
    ASSERT_LE(expected.size(), 78u);
    expected.resize(78, ' ');
    EXPECT_EQ(m.text(25, 2, 78), expected) << m.dump();
  }
}

TEST_F(ShellTest, LongDriveTargetIsShortenedToTheStatusLine) {
  // Two folder names of 60 characters make the path longer than the 78 columns of the notice,
  // whatever the length of the temporary directory.
  std::filesystem::path deep = home.path / std::string(60, 'a') / std::string(60, 'b');
  std::filesystem::create_directories(deep / "drives" / "D");
  m.environment["VELMORA"] = deep.string();
  {
    DirSettings d;
    set_slot(d.cdrom_drive, "D:");
    DirBytes bytes = to_bytes(d);
    std::string file(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // home.write takes a name relative to the home, so the deep folder is turned back into one.
    home.write((deep.lexically_relative(home.path) / "vlmdirs.ini").string(), file);
  }
  run_until_keys_run_out();
  // The full target is asked for after the run, to compare it with the shortened text on the
  // screen.
  std::optional<std::string> target = dos::resolve("D:");
  ASSERT_TRUE(target);
  std::string notice = m.text(25, 2, 78);
  // The dots stand in place of the beginning of the path; the checks below require that its end is
  // kept.
  ASSERT_NE(notice.find("CD-ROM D: -> ..."), std::string::npos) << m.dump();
  // Takes what follows the three dots and strips the blanks that pad the line, leaving just the
  // part of the path that is shown.
  std::string tail = notice.substr(notice.find("...") + 3);
  tail.erase(tail.find_last_not_of(' ') + 1);
  // Without a minimum length, an empty tail would pass the ends_with check below.
  EXPECT_GT(tail.size(), 20u);
  EXPECT_TRUE(target->ends_with(tail)) << notice;
  EXPECT_EQ(m.attr(25, 79), status_attr);
  // Column 80 lies past the notice and has to stay blank, so a path that is too long must not run
  // over the edge.
  EXPECT_EQ(m.ch(25, 80), ' ');
}

// In velmora, nullopt removes the variable from the environment while an empty string sets it to
// nothing. Both are expected to fall back to the current directory.
struct HomeCase {
  const char* name;
  std::optional<std::string> velmora;  // relative to the temporary directory unless absolute
  std::string cwd_suffix;
  std::string expected;  // relative to the temporary directory
};

TEST_F(ShellTest, HomePathFromVelmoraOrTheCurrentDirectory) {
  std::filesystem::create_directories(home.path / "sub");
  std::filesystem::create_directories(home.path / "cd");
  const std::string t = home_dir();
  const HomeCase cases[] = {
      {"trailing slash removed", t + "/sub/", "", "/sub"},
      {"trailing backslash removed", t + "/sub\\", "", "/sub"},
      {"only one separator removed", t + "/sub//", "", "/sub/"},
      {"current directory", std::nullopt, "/cd/", "/cd"},
      {"empty value counts as not set", std::string(), "/cd", "/cd"},
      {"relative value is below the current directory", std::string("sub"), "", "/sub"},
  };
  for (const HomeCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::reset_process_state();
    // Several cases share a folder. Removing the file left by the previous one makes the run
    // create it again, so the slots read below belong to this case.
    std::filesystem::remove(home.path / "sub" / "vlmdirs.ini");
    std::filesystem::remove(home.path / "cd" / "vlmdirs.ini");
    if (c.velmora) {
      m.environment["VELMORA"] = *c.velmora;
    } else {
      m.environment.erase("VELMORA");
    }
    m.cwd = t + c.cwd_suffix;
    run_until_keys_run_out();
    // Only one separator is taken off: a value ending in "/sub//" gives a home ending in "/sub/",
    // and the file names below then contain a double slash.
    std::string expected = t + c.expected;
    EXPECT_EQ(home_path, expected);
    EXPECT_EQ(colour_ini_path, expected + "/vlmcolor.ini");
    EXPECT_EQ(dirs_ini_path, expected + "/vlmdirs.ini");
    std::string dirs = test::read_file(expected + "/vlmdirs.ini");
    ASSERT_EQ(dirs.size(), 392u);
    // The checked texts start at bytes 0, 62 and 93, which are multiples of 31: 30 characters and
    // a closing zero. Reading through c_str() stops at that zero. The paths must be no longer than
    // 30 characters, or "." would be stored instead.
    for (int at : {0, 62, 93}) EXPECT_EQ(std::string(dirs.c_str() + at), expected) << at;
    EXPECT_EQ(test::read_file(expected + "/vlmcolor.ini").size(), 56u);
  }
}

TEST_F(ShellTest, HomePathLongerThanASlotStoresDot) {
  // The 50 letters alone are more than the 30 characters of a slot, so the result does not depend
  // on where the temporary directory lies.
  std::filesystem::path deep = home.path / std::string(50, 'x');
  std::filesystem::create_directories(deep);
  m.environment.erase("VELMORA");
  m.cwd = deep.string();
  run_until_keys_run_out();
  // The path in use stays whole; only the stored slots become ".". The colour file is still
  // created in the long folder.
  EXPECT_EQ(home_path, deep.string());
  EXPECT_EQ(slot_text(dir_settings.home_dir), ".");
  EXPECT_EQ(slot_text(dir_settings.script_dir), ".");
  EXPECT_EQ(slot_text(dir_settings.log_dir), ".");
  EXPECT_EQ(test::read_file(deep / "vlmcolor.ini").size(), 56u);
  EXPECT_EQ(m.text(1, 12, 56), program_title);
}

// A slot holds 30 characters: a home of exactly 30 is stored whole, one
// of 31 as ".".
TEST_F(ShellTest, HomePathOfThirtyCharactersIsStoredWholeAndOfThirtyOneAsDot) {
  for (std::size_t length : {30u, 31u}) {
    SCOPED_TRACE(length);
    test::reset_process_state();
    const std::string base = home_dir() + "/";
    // At least one letter has to be added to reach the wanted length; with a longer base the
    // subtraction below would wrap round to a huge count.
    ASSERT_LT(base.size(), length);
    const std::string path = base + std::string(length - base.size(), 'h');
    std::filesystem::create_directories(path);
    m.environment["VELMORA"] = path;
    run_until_keys_run_out();
    ASSERT_EQ(home_path, path);
    const std::string expected = length == 30 ? path : ".";
    EXPECT_EQ(slot_text(dir_settings.home_dir), expected);
    // The home slot is the first in the file, so reading from its start to the first zero gives
    // the stored text.
    EXPECT_EQ(std::string(test::read_file(path + "/vlmdirs.ini").c_str()), expected);
  }
}

TEST_F(ShellTest, AHomeUnderTildeWithoutHomeIsRefusedBeforeAnyFile) {
  // The element type is spelled out because a list holding both a string literal and nullptr gives
  // the compiler no common type to deduce.
  for (const char* home_value : std::initializer_list<const char*>{"", nullptr}) {
    SCOPED_TRACE(home_value == nullptr ? "HOME unset" : "HOME empty");
    test::reset_process_state();
    m.stdout_text.clear();
    m.environment["VELMORA"] = "~/velmora";
    if (home_value == nullptr) {
      m.environment.erase("HOME");
    } else {
      m.environment["HOME"] = home_value;
    }
    // The refusal returns 64 without reading a key: none is pushed here, so asking for one would
    // throw.
    EXPECT_EQ(run_program(), 64);
    EXPECT_EQ(m.stdout_text, "VELMORA is ~/velmora, but HOME is not set to say where ~ is\n");
    EXPECT_FALSE(home.exists("vlmcolor.ini"));
    EXPECT_TRUE(m.mode_restored);
  }
  // With HOME, "~/" is taken from it.
  test::reset_process_state();
  // VELMORA is still "~/velmora" from the loop, and the folder has to exist before the settings
  // files can be created in it.
  std::filesystem::create_directories(home.path / "velmora");
  m.environment["HOME"] = home_dir();
  run_until_keys_run_out();
  EXPECT_EQ(home_path, home_dir() + "/velmora");
}

TEST_F(ShellTest, DisplayRefusedBeforeAnythingElse) {
  // The adapter is changed before the program starts, since the display is checked ahead of
  // everything else.
  m.adapter = AdapterInfo{Adapter::cga, 256, "a colour terminal"};
  EXPECT_EQ(run_program(), -1);
  EXPECT_FALSE(video_refusal().empty());
  EXPECT_EQ(m.stdout_text,
            "\aNo graphics mode available or 256k Memory required\n\n" + video_refusal() + "\n");
  EXPECT_TRUE(m.mode_restored);
  EXPECT_FALSE(home.exists("vlmcolor.ini"));
  // Cells that still hold zero show that nothing was drawn, not even blanks.
  EXPECT_EQ(m.text(1, 12, 56), std::string(56, '\0'));
  EXPECT_EQ(m.shape, normal_cursor_shape);
}

TEST_F(ShellTest, SettingsFileThatCannotBeCreatedEndsTheStart) {
  struct Case {
    const char* name;
    std::string home;
    // Relative to the home of the fixture, while the home field above is a full path. A directory
    // under the name of a settings file prevents a file from being created there; nullptr leaves
    // the home folder itself missing.
    const char* folder;  // made where a settings file belongs
    std::string named;
    int status;
  };
  const std::string t = home_dir();
  // The status tells which file failed: -1 for the colour file and -2 for the directory file. In
  // the last case the message names only the directory file.
  const Case cases[] = {
      {"home folder missing", t + "/gone", nullptr, t + "/gone/vlmcolor.ini", -1},
      {"folder as colour file", t + "/a", "a/vlmcolor.ini", t + "/a/vlmcolor.ini", -1},
      {"folder as directory file", t + "/b", "b/vlmdirs.ini", t + "/b/vlmdirs.ini", -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::reset_process_state();
    m.stdout_text.clear();
    m.beeps = 0;
    m.shape = normal_cursor_shape;
    // Blanking the cells lets the check below show that no title was drawn in this run, whatever
    // an earlier one left behind.
    m.cells().fill(0);
    if (c.folder != nullptr) std::filesystem::create_directories(home.path / c.folder);
    m.environment["VELMORA"] = c.home;
    EXPECT_EQ(run_program(), c.status);
    EXPECT_EQ(m.stdout_text, "\r\n ERROR could not create file " + c.named + " \r\n");
    EXPECT_EQ(m.beeps, 1);
    EXPECT_TRUE(m.mode_restored);
    EXPECT_NE(m.text(1, 12, 9), "T R O V A");
    EXPECT_EQ(m.shape, normal_cursor_shape);
  }
}

TEST_F(ShellTest, AnySettingsContentGivesAUsableScreen) {
  // The fixed seed gives the same contents in every run, so a failure can be repeated.
  std::mt19937 rng(30121995);
  auto random_bytes = [&](std::size_t n) {
    std::string s(n, '\0');
    for (char& ch : s) ch = static_cast<char>(rng() & 0xFF);
    return s;
  };
  // The sizes cover an empty file, a single byte, the exact lengths 56 and 392 of the two settings
  // files, and files much too long. Both files get the same content, so each is also tried with
  // the length of the other.
  const std::vector<std::string> contents = {"", "\xFF", random_bytes(56), random_bytes(392),
                                             random_bytes(5000), std::string(5000, '\xFF')};
  for (const std::string& content : contents) {
    SCOPED_TRACE("settings files of " + std::to_string(content.size()) + " bytes");
    test::reset_process_state();
    home.write("vlmcolor.ini", content);
    home.write("vlmdirs.ini", content);
    m.commands.clear();
    // A CD name has to be set, because View Logfile without one shows an error and runs no
    // command.
    cd_name = "MYCD";
    // Open every pull-down of the bar, run View Logfile, then leave.
    const std::vector<Key> ks = {keys::enter, keys::right, keys::esc,   keys::right, keys::enter,
                                 keys::esc,   keys::right, keys::enter, keys::up,    keys::enter};
    // Enter opens Conversion, Right moves on to the open Setup, and Esc closes it. Right and Enter
    // open Exit, and Esc closes that. Right then wraps to Conversion, Enter opens it, Up wraps to
    // its last item and Enter runs it. The bar is back on " Conversion ", as the quit keys need.
    EXPECT_EQ(run_and_quit(ks), 0);
    EXPECT_EQ(m.text(1, 12, 56), program_title) << m.dump();
    EXPECT_EQ(m.text(2, 1, 79), menu_bar_row) << m.dump();
    ASSERT_EQ(m.commands.size(), 1u);
    EXPECT_TRUE(m.commands[0].ends_with("/MYCD.LOG'")) << m.commands[0];
    // Colour contents that do not make sense are used as well as they can be, but the file itself
    // is left as it was found.
    EXPECT_EQ(home.read("vlmcolor.ini"), content);
  }
}

TEST_F(ShellTest, PullDownsOpenUnderTheirBarItems) {
  struct Case {
    const char* name;
    std::vector<Key> ks;
    int top, left, bottom, right;
    std::vector<std::string> items;
  };
  // Each box is as tall as its items plus two frame lines: five items below row 3 end at row 9.
  // The Exit case opens its pull-down with Down, which works on the bar as Enter does.
  const Case cases[] = {
      {"Conversion",
       {keys::enter},
       3, 1, 9, 28,
       {"Directory Scanner", "Alternate CD-DSFile Path", "Edit Directory File", "Convert",
        "View Logfile"}},
      {"Setup", {keys::right, keys::enter}, 3, 13, 6, 27, {"Directories", "Colors"}},
      // F10 on the bar only starts the next pass, on the same item.
      {"Setup after F10", {keys::right, keys::f10, keys::enter}, 3, 13, 6, 27, {"Directories", "Colors"}},
      {"Exit", {keys::left, keys::down}, 3, 63, 5, 79, {"Return to DOS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::reset_process_state();
    run_until_keys_run_out(c.ks);
    EXPECT_EQ(m.ch(c.top, c.left), 218) << m.dump();
    EXPECT_EQ(m.ch(c.top, c.right), 191);
    EXPECT_EQ(m.ch(c.bottom, c.left), 192);
    EXPECT_EQ(m.ch(c.bottom, c.right), 217);
    // The cells between the upright edges: 28 - 1 - 1 = 26 for Conversion. Items are padded to
    // this width, so the highlight can cover the whole row.
    int inner = c.right - c.left - 1;
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      int row = c.top + 1 + static_cast<int>(i);
      std::string line = " " + c.items[i];
      line.resize(inner, ' ');
      EXPECT_EQ(m.text(row, c.left + 1, inner), line);
      EXPECT_EQ(m.attr(row, c.left + 1), i == 0 ? selected_attr : item_attr);
    }
  }
}

TEST_F(ShellTest, BarSelectionMovesAndWraps) {
  struct Case {
    const char* name;
    std::vector<Key> ks;
    int selected_col;
  };
  // The bar also has blank parts that cannot be selected. Two steps left from Conversion therefore
  // go to Exit and then straight to Setup.
  const Case cases[] = {
      {"Left on Conversion wraps to Exit", {keys::left}, 64},
      {"Left twice", {keys::left, keys::left}, 14},
      {"Right on Setup skips the spacer", {keys::right, keys::right}, 64},
      {"Right on Exit skips the filler and wraps", {keys::right, keys::right, keys::right}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::reset_process_state();
    run_until_keys_run_out(c.ks);
    // All three items are checked, so a highlight left behind on the old item fails as well as one
    // missing on the new item.
    for (int col : {2, 14, 64}) {
      EXPECT_EQ(m.attr(2, col), col == c.selected_col ? selected_attr : item_attr) << col << "\n" << m.dump();
    }
    EXPECT_EQ(bar_col, c.selected_col);
  }
}

TEST_F(ShellTest, SidewaysKeyInAPullDownOpensTheNeighbourAtOnce) {
  // Left in Setup: the Conversion pull-down is open without another key.
  run_until_keys_run_out({keys::right, keys::enter, keys::left});
  EXPECT_EQ(m.ch(3, 1), 218) << m.dump();
  EXPECT_EQ(m.ch(9, 28), 217);
  EXPECT_EQ(m.attr(2, 2), selected_attr);
  EXPECT_EQ(m.attr(2, 14), item_attr);

  // Right in Exit wraps round to Conversion; Right there opens Setup.
  test::reset_process_state();
  // Left and Enter open Exit, the first Right opens Conversion and the second opens Setup, with no
  // further Enter between them.
  run_until_keys_run_out({keys::left, keys::enter, keys::right, keys::right});
  EXPECT_EQ(m.ch(3, 13), 218) << m.dump();
  EXPECT_EQ(m.ch(6, 27), 217);
  EXPECT_EQ(m.ch(3, 1), 179);  // the Conversion frame is gone
  EXPECT_EQ(m.attr(2, 14), selected_attr);
}

TEST_F(ShellTest, EscInAPullDownGoesBackToTheSameBarItem) {
  run_until_keys_run_out({keys::right, keys::enter, keys::esc});
  EXPECT_EQ(m.attr(2, 14), selected_attr) << m.dump();
  EXPECT_EQ(m.attr(2, 2), item_attr);
  // The screen under the menu is back.
  EXPECT_EQ(m.ch(3, 13), 196);
  // This cell was part of the left edge of the Setup pull-down and has to be blank on blue again.
  EXPECT_EQ(m.ch(4, 13), ' ');
  EXPECT_EQ(background(m.attr(4, 13)), 1);
  // The pull-down had its lower right corner here. Underneath lies one of the blanks in the spaced
  // heading on row 6.
  EXPECT_EQ(m.ch(6, 27), ' ');
}

// Alt and Ctrl with an arrow, in the byte forms terminals send them, leave
// the menus as they were, as on a PC: the screen is the one without them.
TEST_F(ShellTest, ArrowsWithAltOrCtrlAreIgnoredByTheMenus) {
  const std::string modified_arrows =
      "\x1b[1;3B" "\x1b\x1b[B" "\x1b\x1bOB" "\x1b[1;5B"  // Alt+Down thrice, Ctrl+Down
      "\x1b[1;3D" "\x1b\x1b[C" "\x1b[1;5D" "\x1b[1;5C"    // Alt+Left, Alt+Right, Ctrl+Left/Right
      "\x1b[1;3A" "\x1b[1;5A";                              // Alt+Up, Ctrl+Up
  // The bytes go through the real decoder, so the menus get exactly the keys that a terminal would
  // cause.
  KeyDecoder decoder;
  std::vector<Key> decoded;
  decoder.feed(modified_arrows, decoded);
  // Ten sequences have to give ten keys. If one were split into Esc and more, the test would be
  // pressing other keys than it means to.
  ASSERT_EQ(decoded.size(), 10u);
  ASSERT_FALSE(decoder.pending());

  struct Case {
    const char* name;
    std::vector<Key> before;  // where the modified arrows are pressed
  };
  const Case cases[] = {
      {"on the menu bar", {}},
      {"in the Setup pull-down", {keys::right, keys::enter}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::reset_process_state();
    run_until_keys_run_out(c.before);
    // The first run stops before the modified arrows and its screen is copied, because the second
    // run draws over the same cells.
    const CellBuffer expected = m.cells();

    test::reset_process_state();
    std::vector<Key> ks = c.before;
    ks.insert(ks.end(), decoded.begin(), decoded.end());
    run_until_keys_run_out(ks);
    EXPECT_TRUE(m.cells() == expected) << m.dump();
    // Comparing cells shows that the picture is the same; this shows that the selection behind it
    // did not move either: 0 is Conversion and 1 is Setup.
    EXPECT_EQ(bar_selection, c.before.empty() ? 0 : 1);
  }
}

TEST_F(ShellTest, EveryMenuItemOpensItsScreen) {
  struct Case {
    const char* name;
    std::vector<Key> ks;
    std::string title;  // on the top frame line, screen row 3
  };
  const Case cases[] = {
      {"Directory Scanner", {keys::enter, keys::enter}, " D I R E C T O R Y  S C A N N E R "},
      {"Alternate CD-DSFile Path", {keys::enter, keys::down, keys::enter},
       " A L T E R N A T E  C D - D E S C R I P T I O N   F I L E S "},
      {"Convert", {keys::enter, keys::down, keys::down, keys::down, keys::enter}, " C O N V E R T E R "},
      {"Directories", {keys::right, keys::enter, keys::enter}, " D i r e c t o r y  S e t u p "},
      {"Colors", {keys::right, keys::enter, keys::down, keys::enter}, " C o l o r  S e t u p "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::reset_process_state();
    cd_name = "MYCD";
    m.commands.clear();
    run_until_keys_run_out(c.ks);
    // The title is looked for anywhere on the row, since its column depends on the width of the
    // screen that was opened.
    EXPECT_NE(m.text(3, 1, 80).find(c.title), std::string::npos) << m.dump();
    EXPECT_TRUE(m.commands.empty());
    // The working screens leave the notice in place (the setup screens
    // write their own keys there), so it must be true under them too.
    if (c.title.find("S e t u p") == std::string::npos) {
      EXPECT_EQ(m.text(25, 2, 21), " CD-ROM drive not set") << m.dump();
    }
  }
}

TEST_F(ShellTest, MainScreenComesBackWholeAfterASetupScreen) {
  run_until_keys_run_out();
  // Keeps the text and the attributes of every row before any setup screen was opened; screen row
  // r is at index r - 1. It has to be a copy, because the later runs reuse the same cells.
  const std::vector<std::pair<std::string, std::string>> before = [&] {
    std::vector<std::pair<std::string, std::string>> rows;
    for (int row = 1; row <= 25; ++row) {
      std::string attrs;
      for (int col = 1; col <= 80; ++col) attrs += static_cast<char>(m.attr(row, col));
      rows.emplace_back(m.text(row, 1, 80), attrs);
    }
    return rows;
  }();

  struct Case {
    const char* name;
    std::vector<Key> ks;
  };
  const Case cases[] = {
      {"directory setup left with Esc", {keys::right, keys::enter, keys::enter, keys::esc}},
      {"directory setup saved", {keys::right, keys::enter, keys::enter, keys::alt_s}},
      {"colour setup left with Esc", {keys::right, keys::enter, keys::down, keys::enter, keys::esc}},
      {"colour setup saved", {keys::right, keys::enter, keys::down, keys::enter, keys::alt_s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::reset_process_state();
    // Files saved by one case stay in the home and are read by the next, so saving without a
    // change must leave the look of the main screen as it was.
    run_until_keys_run_out(c.ks);
    // Every row but the menu bar, whose selection is now on " Setup ".
    for (int row = 1; row <= 25; ++row) {
      if (row == 2) continue;
      EXPECT_EQ(m.text(row, 1, 80), before[row - 1].first) << row << "\n" << m.dump();
      // A blank shows only its background; the clearing keeps whatever
      // foreground was current, as on the PC.
      for (int col = 1; col <= 80; ++col) {
        const auto was = static_cast<std::uint8_t>(before[row - 1].second[col - 1]);
        if (m.ch(row, col) == ' ') {
          EXPECT_EQ(background(m.attr(row, col)), background(was)) << row << "," << col;
        } else {
          EXPECT_EQ(m.attr(row, col), was) << row << "," << col;
        }
      }
    }
    EXPECT_EQ(m.text(2, 1, 79), menu_bar_row);
    EXPECT_EQ(m.attr(2, 14), selected_attr);
  }
}

TEST_F(ShellTest, SavedColoursAreUsedByTheWholeMainScreen) {
  // The border background (status line) becomes green, the window background magenta.
  const std::vector<Key> ks = {keys::right, keys::enter, keys::down, keys::enter,  // Colors
                               keys::down,  keys::down,  keys::right, keys::enter, Key{'2', 0}, keys::enter,
                               keys::down,  keys::enter, Key{'5', 0}, keys::enter, keys::alt_s};
  // The first four keys open the Colors screen. The next ones go to the border background and type
  // 2, then one field down and type 5, each confirmed with Enter. Alt+S saves and returns to the
  // main screen, which must already use the new colours without a restart.
  run_until_keys_run_out(ks);
  EXPECT_EQ(color_scheme.menu_border_back, 2);
  EXPECT_EQ(color_scheme.window_back, 5);
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(background(m.attr(25, col)), 2) << col << "\n" << m.dump();
  EXPECT_EQ(m.text(25, 2, 7), " CD-ROM");
  for (int row = 3; row <= 24; ++row) {
    // The columns sampled lie outside the frame, on it and inside it, so a part still drawn in the
    // old background is noticed.
    for (int col : {1, 2, 3, 40, 78, 79, 80}) EXPECT_EQ(background(m.attr(row, col)), 5) << row << "," << col;
  }
  EXPECT_EQ(m.text(6, 21, 5), " C D ");
}

// Two steps down from the first item reach "Edit Directory File", the third.
const std::vector<Key> edit_directory_file = {keys::enter, keys::down, keys::down, keys::enter};
// Up from the first item wraps to the last one, "View Logfile". Like the keys above, these start
// from " Conversion " and return to it, so the quit keys can follow.
const std::vector<Key> view_logfile = {keys::enter, keys::up, keys::enter};

TEST_F(ShellTest, EditorCommands) {
  struct Case {
    const char* name;
    std::string cd;
    std::string editor;
    std::vector<Key> ks;
    std::string command;  // "" when nothing is to run
    std::string error;
  };
  const std::string no_dat = " E R R O R  no directory file defined ";
  const std::string no_cd = " E R R O R  no CD - ROM defined ";
  // The files in the home, by their host paths, whatever the current directory.
  const std::string at = home_dir() + "/";
  // The current directory differs from the home, so a command that named only the file would not
  // match the expected full path.
  m.cwd = "/";
  // A single blank stands for a missing name or editor. Editing needs both, while viewing needs
  // only the CD name: with a blank editor the command starts with two blanks, one from the slot
  // and one before the path. Names beginning with "-" or "+" reach the editor behind the full
  // path, so they cannot be taken for options.
  const Case cases[] = {
      {"edit", "MYCD", "vi", edit_directory_file, "vi '" + at + "MYCD.DAT'", ""},
      {"view", "MYCD", "vi", view_logfile, "vi '" + at + "MYCD.LOG'", ""},
      {"editor kept as typed", "MYCD", "myEdit -n", edit_directory_file, "myEdit -n '" + at + "MYCD.DAT'", ""},
      {"edit without a CD", " ", "vi", edit_directory_file, "", no_dat},
      {"edit without an editor", "MYCD", " ", edit_directory_file, "", no_dat},
      {"view without a CD", " ", "vi", view_logfile, "", no_cd},
      {"view with a blank editor", "MYCD", " ", view_logfile, "  '" + at + "MYCD.LOG'", ""},
      {"name like an option", "-R", "vi", view_logfile, "vi '" + at + "-R.LOG'", ""},
      {"name like an editor command", "+P", "vi", edit_directory_file, "vi '" + at + "+P.DAT'", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::reset_process_state();
    write_dirs_file(" ", c.editor);
    cd_name = c.cd;
    m.commands.clear();
    m.at_pause.clear();
    m.beeps = 0;
    m.slept_ms = 0;
    EXPECT_EQ(run_and_quit(c.ks), 0);
    if (c.error.empty()) {
      ASSERT_EQ(m.commands.size(), 1u);
      EXPECT_EQ(m.commands[0], c.command);
      EXPECT_EQ(m.beeps, 0);
      EXPECT_TRUE(m.at_pause.empty());
    } else {
      EXPECT_TRUE(m.commands.empty());
      EXPECT_EQ(m.beeps, 1);
      EXPECT_GT(m.slept_ms, 0);
      // Has to stop the test if no pause was recorded, since the helpers below read the first
      // element.
      ASSERT_FALSE(m.at_pause.empty());
      // The message starts at column 24. The cells before it and the one after it are checked too,
      // so the old notice must be gone and the warning colour must end with the text.
      EXPECT_EQ(m.text_at_pause(25, 1, 23), std::string(23, ' '));
      EXPECT_EQ(m.attr_at_pause(25, 1), status_attr);
      EXPECT_EQ(m.text_at_pause(25, 24, static_cast<int>(c.error.size())), c.error);
      EXPECT_EQ(m.attr_at_pause(25, 24), warning_attr);
      EXPECT_EQ(m.text_at_pause(25, 24 + static_cast<int>(c.error.size()), 1), " ");
      EXPECT_EQ(m.attr_at_pause(25, 24 + static_cast<int>(c.error.size())), status_attr);
    }
    // After the command or the message the main screen is back.
    EXPECT_EQ(m.text(25, 2, 7), " CD-ROM") << m.dump();
    EXPECT_EQ(m.text(6, 21, 5), " C D ");
  }
}

// Runs a script with /bin/sh -c; returns its exit status.
int run_shell(const std::string& script) {
  // posix_spawn takes pointers to writable characters, so the texts are held in local strings that
  // live until the child has been started.
  std::string sh = "/bin/sh", dash_c = "-c", body = script;
  char* argv[] = {sh.data(), dash_c.data(), body.data(), nullptr};
  pid_t pid = 0;
  // posix_spawn returns an error number instead of setting errno, so any value but 0 means that no
  // child was started.
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A shell that did not exit by itself, for example one ended by a signal, counts as -1, which no
  // exit status from 0 to 255 can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ShellTest, CdNameReachesTheEditorAsOneLiteralArgument) {
  struct Case {
    std::string cd;
    std::string argument;
  };
  // The names hold characters with a meaning to the shell: quotes, substitutions, separators, a
  // wildcard, a tilde, a newline and a leading dash. Each must arrive unchanged with ".DAT" added.
  const Case cases[] = {
      {"x';touch PWNED;'", "x';touch PWNED;'.DAT"},
      {"$(touch PWNED)", "$(touch PWNED).DAT"},
      {"`touch PWNED`", "`touch PWNED`.DAT"},
      {"a;touch PWNED", "a;touch PWNED.DAT"},
      {"a|touch PWNED&", "a|touch PWNED&.DAT"},
      {"\"\\\"'\\", "\"\\\"'\\.DAT"},
      {"*", "*.DAT"},
      {"~", "~.DAT"},
      {"a b\nc", "a b\nc.DAT"},
      {"-rf", "-rf.DAT"},
  };
  test::TempDir work;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cd);
    test::reset_process_state();
    // The editor "rec" is no program but a shell function that the script below defines ahead of
    // the command.
    write_dirs_file(" ", "rec");
    cd_name = c.cd;
    m.commands.clear();
    ASSERT_EQ(run_and_quit(edit_directory_file), 0);
    ASSERT_EQ(m.commands.size(), 1u);

    // Removes the record of the previous case, so that a command which never calls rec cannot pass
    // with old content.
    std::filesystem::remove(work.path / "args");
    std::string script = "cd '" + work.path.string() + "' || exit 9\n"
                         "rec() { printf '%s|' \"$#\" \"$@\" > args; }\n" +
                         m.commands[0] + "\n";
    ASSERT_EQ(run_shell(script), 0) << m.commands[0];
    EXPECT_EQ(work.read("args"), "1|" + home_dir() + "/" + c.argument + "|") << m.commands[0];
    EXPECT_FALSE(work.exists("PWNED")) << m.commands[0];
  }
}

TEST_F(ShellTest, ReturnToDosRestoresTheDisplay) {
  std::string colour(56, '\0');
  {
    ColorScheme c;
    // Everything else keeps its default, so the run differs from the usual start only in having
    // blinking turned off.
    c.blink_mode = 0;
    ColorBytes bytes = to_bytes(c);
    colour.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  home.write("vlmcolor.ini", colour);
  m.shape = 0x0D0E;
  run_until_keys_run_out();
  EXPECT_FALSE(m.blink);
  EXPECT_EQ(m.shape, hidden_cursor_shape);
  // This run was cut off while waiting for a key, so the steps that belong to leaving have not
  // been taken.
  EXPECT_FALSE(m.mode_restored);

  test::reset_process_state();
  // Set again because the first run left the cursor hidden, and the shape found at the start is
  // the one to be put back.
  m.shape = 0x0D0E;
  // Reaches Exit by going right twice instead of wrapping to the left as the quit keys do.
  m.push_keys({keys::right, keys::right, keys::enter, keys::enter});
  EXPECT_EQ(run_program(), 0);
  EXPECT_EQ(m.keys_left(), 0u);
  EXPECT_TRUE(m.mode_restored);
  EXPECT_EQ(m.shape, 0x0D0E);
  // Blinking is on again after leaving, although the colour file had it turned off while the
  // program ran.
  EXPECT_TRUE(m.blink);
}

}  // namespace
}  // namespace vlm
