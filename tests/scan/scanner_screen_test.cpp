/*
 * Drives the directory scanner screen with scripted keys against a home folder in which drives/D
 * plays the CD, then compares the screen, the .DAT file, the beeps and the held messages with what
 * is expected. A typical test builds the disc, queues the keys and only then starts the screen,
 * which runs until it asks for a key that is not queued; the exception raised there leaves the
 * last screen standing for the checks. Joining paths, walking a directory and editing the script
 * name are also called directly, without the screen around them. Failures come from injected
 * faults, file permissions, symbolic links and a hook that runs while the scan polls.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dos/files.h"
#include "scan/screens/scanner_screen.h"
#include "screen/frames.h"
#include "screen/panel.h"
#include "screen/primitives.h"
#include "support/unprivileged.h"
#include "support/working_screen_fixture.h"
#include "testkit/dos_faults.h"

namespace vlm::test {
namespace {

namespace fs = std::filesystem;

struct ScannerTest : WorkingScreenTest {
  // The default content is arbitrary: a directory is listed because FILES.BBS exists in it, and no
  // expected result depends on the bytes inside.
  void disc(const std::string& relative, const std::string& bytes = "x\r\n") const {
    home.write("drives/D/" + relative, bytes);
  }
  // Makes a directory without a description file, which is walked but never gets a line. An empty
  // name makes the drive's root itself, needed after a test has removed it.
  void disc_dir(const std::string& relative) const {
    fs::create_directories(home.path / "drives" / "D" / relative);
  }
  // Directories with and without description files, hidden ones, ones with
  // an extension, a plain file without extension and lower-case names.
  void sample_disc() const {
    // The root is not listed although it has a description file: sample_dat holds no line for it.
    disc("FILES.BBS");
    disc("README", "not a directory");
    disc("GAMES/FILES.BBS");
    disc("GAMES/ARCADE/FILES.BBS");
    // TEXTS itself has no description file, so it gets no line and uses no number, yet the walk
    // still has to pass through it to reach MANUALS.
    disc("TEXTS/MANUALS/FILES.BBS");
    // Lower case on the host must be found all the same and come out as MISC.
    disc("misc/files.bbs");
    disc(".HIDDEN/FILES.BBS");
    // A directory with an extension is neither listed nor entered, so SUB below it is absent from
    // sample_dat although its own name would qualify.
    disc("DIR.EXT/FILES.BBS");
    disc("DIR.EXT/SUB/FILES.BBS");
    disc("UTILS/FILES.BBS");
  }
  // The first line is the script name; then come path, two spaces and a number that counts listed
  // directories only. Names are in alphabetical order with a parent ahead of its children, and the
  // paths are relative to the drive's root.
  static constexpr const char* sample_dat =
      "MYCD.BBS\r\nGAMES  1\r\nGAMES\\ARCADE  2\r\nMISC  3\r\nTEXTS\\MANUALS  4\r\nUTILS  5\r\n";

  // The screen changes cd_name in place, so tests read the name that was typed from it afterwards
  // and preset it to play a name left from before.
  int run() { return directory_scanner(cd_name); }
  // Runs the screen until it waits for a key the script does not hold.
  void run_until_idle() { EXPECT_THROW(run(), KeyScriptExhausted) << m.dump(); }
  std::string dat(const std::string& name = "MYCD.DAT") const { return home.read(name); }
  // What the home holds besides the drives: no temporary file may stay.
  std::vector<std::string> home_files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(home.path)) {
      if (e.path().filename() != "drives") names.push_back(e.path().filename().string());
    }
    return names;
  }
};

TEST_F(ScannerTest, ScreenLayoutAfterTheOpeningPrompt) {
  m.type("mycd\r");
  run_until_idle();

  // Positions count from the window's corner, not the screen's. The window spans screen rows 3 to
  // 24 and columns 2 to 79, which makes 22 rows by 78 columns, so these are its outermost cells.
  EXPECT_EQ(ch_at(1, 1), 218);
  EXPECT_EQ(ch_at(1, 78), 191);
  EXPECT_EQ(ch_at(22, 1), 192);
  EXPECT_EQ(ch_at(22, 78), 217);
  EXPECT_EQ(at(1, 21, 34), " D I R E C T O R Y  S C A N N E R ") << m.dump();
  const std::vector<std::string> labels = {
      " ",
      " Name of the CD - ROM : ",
      " ",
      "Name of Script - File : ",
      " ",
      "    Search what Files : ",
      " ",
  };
  // The first label sits on row 2, just under the frame. The three worded labels are 24 characters
  // long from column 3, which is why the fields beside them start at column 27.
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const int row = static_cast<int>(i) + 2;
    EXPECT_EQ(at(row, 3, static_cast<int>(labels[i].size())), labels[i]) << "row " << row;
    EXPECT_EQ(attr_at(row, 3), window_attr) << "row " << row;
  }
  EXPECT_EQ(at(7, 27, 9), "FILES.BBS");
  // The padding belongs to the check: a closed field must have blanks up to its full width of 8 or
  // 12 and be back in the window colours.
  EXPECT_EQ(at(3, 27, 8), "MYCD    ");
  EXPECT_EQ(attr_at(3, 27), window_attr);
  EXPECT_EQ(at(5, 27, 12), "MYCD.BBS    ");

  // Lower box with its heading, the activity indicator cell and the message line.
  EXPECT_EQ(ch_at(9, 2), 218);
  EXPECT_EQ(ch_at(9, 77), 191);
  EXPECT_EQ(ch_at(20, 2), 192);
  EXPECT_EQ(ch_at(20, 77), 217);
  EXPECT_EQ(ch_at(9, 3), 196);
  EXPECT_EQ(at(10, 3, 14), " Directory    ");
  EXPECT_EQ(at(21, 3, 10), "Message : ");
  // The heading takes columns 3 to 12, so message text starts at 13. Its 62 cells are the width to
  // which longer messages are cut in the tests below.
  EXPECT_EQ(at(21, 13, 62), std::string(62, ' '));

  // The menu opens at (3, 50) on its first item.
  EXPECT_EQ(ch_at(3, 50), 218);
  // The item is padded to the inner width of 24, columns 51 to 74, so the highlight reaches the
  // right border at column 75.
  EXPECT_EQ(at(4, 51, 24), " Start Dir-Scan" + std::string(9, ' '));
  EXPECT_EQ(attr_at(4, 52), field_attr);
  EXPECT_EQ(at(5, 52, 13), "Change CD-ROM");
  EXPECT_EQ(at(6, 52, 22), "Change Script-Filename");
  EXPECT_EQ(at(7, 52, 4), "Quit");
  EXPECT_EQ(ch_at(8, 75), 217);
  EXPECT_EQ(cd_name, "MYCD");
}

TEST_F(ScannerTest, OpeningPromptIsABlankFieldInTheFieldColours) {
  // With no key queued the run stops inside the prompt, the one moment at which the field still
  // has its input colours; once closed it shows window_attr.
  run_until_idle();
  EXPECT_EQ(at(3, 27, 8), std::string(8, ' '));
  for (int col = 27; col < 35; ++col) EXPECT_EQ(attr_at(3, col), field_attr) << col;
}

TEST_F(ScannerTest, OpeningPromptEndsByItselfAtEightCharacters) {
  // No Enter is typed. The eighth character closes the field, and the script name proposed from it
  // fills all twelve cells of its own field.
  m.type("abcdefgh");
  run_until_idle();
  EXPECT_EQ(cd_name, "ABCDEFGH");
  EXPECT_EQ(at(5, 27, 12), "ABCDEFGH.BBS");
}

TEST_F(ScannerTest, EscAtTheOpeningPromptKeepsTheNameAndProposesNoScriptName) {
  cd_name = "PREV";
  m.push_key(keys::esc);
  run_until_idle();
  EXPECT_EQ(cd_name, "PREV");
  EXPECT_EQ(at(3, 27, 8), std::string(8, ' '));
  EXPECT_EQ(at(5, 27, 12), std::string(12, ' '));
}

TEST_F(ScannerTest, ScanBeforeAnyScriptNameNamesTheScriptAfterTheCd) {
  cd_name = "PREV";
  disc("GAMES/FILES.BBS");
  // Esc leaves the script name empty, so the scan has to form the header from the kept CD name:
  // PREV gives PREV.BBS inside PREV.DAT.
  m.push_key(keys::esc);
  m.push_key(keys::enter);  // Start Dir-Scan
  run_until_idle();
  EXPECT_EQ(dat("PREV.DAT"), "PREV.BBS\r\nGAMES  1\r\n");
}

TEST_F(ScannerTest, EscLeftAndRightKeepTheMenuOpenAndQuitLeaves) {
  m.type("x\r");
  m.push_keys({keys::esc, keys::left, keys::right});
  Menu menu;
  // Items count from 0: start the scan, change the CD, change the script name, quit. A test with
  // several picks must pass the same Menu object to each of them.
  pick(menu, 3);
  // Quit makes the screen return, so run() is called directly here; run_until_idle() would fail
  // for want of the exception.
  EXPECT_EQ(run(), 0) << m.dump();
  // No key left over shows that Esc, Left and Right were taken by the open menu and that none of
  // them ended the screen early.
  EXPECT_EQ(m.keys_left(), 0u);
  // Whole-screen window again, the frame with the program title, the
  // working area cleared.
  EXPECT_EQ(screen.win_top, 0);
  EXPECT_EQ(screen.win_bottom, 24);
  EXPECT_EQ(screen.win_right, 79);
  EXPECT_EQ(m.text(1, 12, 56), std::string(program_title));
  EXPECT_EQ(m.ch(3, 1), 179);
  EXPECT_EQ(m.ch(3, 80), 179);
  EXPECT_EQ(m.text(3, 2, 78), std::string(78, ' '));
  EXPECT_EQ(m.text(5, 4, 30), std::string(30, ' '));
}

TEST_F(ScannerTest, ScanListsEveryDirectoryWithADescriptionFileInWalkOrder) {
  sample_disc();
  m.type("mycd\r");
  m.push_key(keys::enter);
  run_until_idle();

  EXPECT_EQ(dat(), sample_dat);
  EXPECT_EQ(at(21, 13, 30), " Scanning successful finished ");
  EXPECT_EQ(attr_at(21, 13), success_attr);
  EXPECT_EQ(m.beeps, 1);
  EXPECT_TRUE(m.held.empty()) << "a success message is not paused for";
  // New lines enter at the top on row 11 and push the older ones down, so the panel reads in
  // reverse of the file. The empty last string checks that the row below is still blank.
  const std::vector<std::string> panel = {"UTILS  5", "TEXTS\\MANUALS  4", "MISC  3",
                                          "GAMES\\ARCADE  2", "GAMES  1", ""};
  for (std::size_t i = 0; i < panel.size(); ++i) {
    const int row = 11 + static_cast<int>(i);
    EXPECT_EQ(at(row, 3, 20), panel[i] + std::string(20 - panel[i].size(), ' ')) << "row " << row;
  }
}

TEST_F(ScannerTest, SecondScanWritesTheFileAnewAndThePanelKeepsTheFirstBelow) {
  sample_disc();
  // The old content is far longer than the new file, so any tail that survived the rewrite would
  // show in the comparison.
  home.write("MYCD.DAT", std::string(500, 'z'));
  m.type("mycd\r");
  // The menu stays on its first item after a scan, so a second Enter simply scans again.
  m.push_keys({keys::enter, keys::enter});
  run_until_idle();

  EXPECT_EQ(dat(), sample_dat);
  EXPECT_EQ(m.beeps, 2);
  // Rows 11 to 19 hold nine lines. Two scans produce ten, so the oldest, GAMES 1 of the first
  // scan, has been pushed out at the bottom.
  const std::vector<std::string> panel = {
      "UTILS  5", "TEXTS\\MANUALS  4", "MISC  3", "GAMES\\ARCADE  2", "GAMES  1",
      "UTILS  5", "TEXTS\\MANUALS  4", "MISC  3", "GAMES\\ARCADE  2"};
  for (std::size_t i = 0; i < panel.size(); ++i) {
    const int row = 11 + static_cast<int>(i);
    EXPECT_EQ(at(row, 3, 20), panel[i] + std::string(20 - panel[i].size(), ' ')) << "row " << row;
  }
}

TEST_F(ScannerTest, ActivityIndicatorTurnsOncePerEntryDotsIncluded) {
  struct Case {
    std::vector<std::string> dirs;
    std::uint8_t last_frame;  // every directory returns "." and ".."
  };
  // The totals are 2, 5, 8, 11 and again 8 entries. The two cases of 8 differ in shape, one flat
  // and one nested, and must end on the same frame: only the number of entries counts, not the
  // depth.
  const std::vector<Case> cases = {
      {{}, '/'},                    // 2 entries
      {{"A"}, '\\'},                // 3 + 2
      {{"A", "B"}, 196},            // 4 + 2 + 2
      {{"A", "B", "C"}, 179},       // 5 + 2 + 2 + 2
      {{"A", "A/B"}, 196},          // 3 + 3 + 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dirs.size());
    // The disc is emptied for each case, since directories left from the case before would add
    // entries and shift the final frame.
    fs::remove_all(home.path / "drives" / "D");
    disc_dir("");
    for (const std::string& d : c.dirs) disc_dir(d);
    m.type("x\r");
    m.push_key(keys::enter);
    run_until_idle();
    EXPECT_EQ(ch_at(10, 16), c.last_frame) << m.dump();
  }
}

TEST(JoinPath, OneBackslashBetweenUnlessEitherSideHasIt) {
  struct Case {
    std::string dir;
    std::string name;
    // Empty when the joined path would be longer than 250 characters; the path is refused, not
    // cut.
    std::optional<std::string> joined;
  };
  // 3 characters plus 242 make 245. With the added backslash, ABCD brings the path to exactly 250
  // and is accepted, while ABCDE would need 251.
  const std::string dir_245 = "D:\\" + std::string(242, 'A');
  const std::vector<Case> cases = {
      {"D:", "GAMES", "D:\\GAMES"},
      {"D:\\", "GAMES", "D:\\GAMES"},
      {"D:\\GAMES", "\\FILES.BBS", "D:\\GAMES\\FILES.BBS"},
      {"D:\\", "\\X", "D:\\\\X"},  // both have one: none is added
      {"", "X", "\\X"},
      {"D:\\GAMES", "*.", "D:\\GAMES\\*."},
      {dir_245, "ABCD", dir_245 + "\\ABCD"},  // 250 characters: the capacity
      {dir_245, "ABCDE", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir + " + " + c.name);
    EXPECT_EQ(join_path(c.dir, c.name), c.joined);
  }
}

TEST_F(ScannerTest, DriveSettingWithATrailingBackslashListsTheSamePaths) {
  sample_disc();
  // The walk now starts from a path that already ends in a backslash. Neither a doubled separator
  // nor a lost first letter may appear in the listed paths.
  set_slot(dir_settings.cdrom_drive, "D:\\");
  m.type("mycd\r");
  m.push_key(keys::enter);
  run_until_idle();
  EXPECT_EQ(dat(), sample_dat);
}

TEST_F(ScannerTest, WalkPollsOncePerEntryReturned) {
  disc_dir("A/B");
  disc_dir("C");
  // Called without the screen, the walk needs the working window set up first and a file that is
  // already open for writing.
  set_window(3, 2, 24, 79);
  dos::File out = dos::open("OUT.DAT", dos::Mode::write);
  ASSERT_TRUE(out);
  // This is the number the next listed directory would get. No directory here has a description
  // file, so it must still be 1 afterwards.
  int number = 1;
  walk_directory("D:", out, number);
  // Root: . .. A C; A: . .. B; B: . ..; C: . ..
  EXPECT_EQ(m.polls, 11);
  EXPECT_EQ(number, 1);
}

TEST_F(ScannerTest, ErrorLinesAreHeldForAPauseThenErased) {
  struct Case {
    std::string name;
    std::string typed;  // at the opening prompt
    std::string home_path;
    std::string expected;
  };
  const std::string missing_home = home.path.string() + "/nowhere";
  // In the first case Esc keeps the blank name set in the loop, which counts as no name. In the
  // second the name is fine but the folder for the file does not exist.
  const std::vector<Case> cases = {
      {"no CD name", "\x1b", home.path.string(), " ERROR directory filename not not defined "},
      {"file cannot be created", "mycd\r", missing_home,
       std::string(" ERROR could not open file " + missing_home + "\\MYCD.DAT ").substr(0, 62)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The state is set back for each case: the name typed in one run would otherwise still be
    // there in the next, and held messages and beeps would add up.
    cd_name = " ";
    home_path = c.home_path;
    m.held.clear();
    m.beeps = 0;
    m.type(c.typed);
    m.push_key(keys::enter);
    run_until_idle();
    ASSERT_EQ(m.held.size(), 1u);
    EXPECT_EQ(m.held[0].text, c.expected + std::string(62 - c.expected.size(), ' '));
    EXPECT_EQ(m.held[0].attr, warning_attr);
    EXPECT_EQ(m.beeps, 1);
    // The message is checked twice: as it stood during the pause, through the held copy, and here
    // as blank cells in the window colours once the pause is over.
    EXPECT_EQ(at(21, 13, 62), std::string(62, ' '));
    EXPECT_EQ(attr_at(21, 13), window_attr);
    EXPECT_FALSE(home.exists("MYCD.DAT"));
    // This is the name that a blank CD name would produce if the scan went ahead with it.
    EXPECT_FALSE(home.exists(" .DAT"));
  }
}

TEST_F(ScannerTest, ScriptFileNameField) {
  struct Case {
    std::string typed;
    int result;
    std::string stored;
    int beeps;
  };
  // An accepted name has a dot with one to eight characters before it; later dots do not matter,
  // as in A.B.C. A refused entry beeps and starts again from an empty field, so NAME, then .X,
  // then ok.bbs gives two beeps and OK.BBS.
  const std::vector<Case> cases = {
      {"MYCD.BBS\r", 1, "MYCD.BBS", 0},
      {"a.b\r", 1, "A.B", 0},
      {"ABCDEFGH.ABC", 1, "ABCDEFGH.ABC", 0},  // twelve characters close the field
      {"A.B.C\r", 1, "A.B.C", 0},
      {"NAME\r\x1b", -1, "OLD.BBS", 1},
      {".BBS\r\x1b", -1, "OLD.BBS", 1},
      {"ABCDEFGHI.B\r\x1b", -1, "OLD.BBS", 1},
      {"NAME\r.X\rok.bbs\r", 1, "OK.BBS", 2},
      {"\x1b", -1, "OLD.BBS", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    set_window(3, 2, 24, 79);
    m.beeps = 0;
    m.type(c.typed);
    // The starting value shows whether Esc leaves the caller's string alone: the result is then -1
    // and OLD.BBS must survive even after refused entries.
    std::string dest = "OLD.BBS";
    EXPECT_EQ(edit_script_name(dest, 5, 27), c.result);
    EXPECT_EQ(m.keys_left(), 0u);
    EXPECT_EQ(dest, c.stored);
    EXPECT_EQ(m.beeps, c.beeps);
    // After Esc the field is left blank although the string keeps its old value, so the screen and
    // the stored name differ here.
    const std::string shown = c.result == 1 ? c.stored : "";
    EXPECT_EQ(at(5, 27, 12), shown + std::string(12 - shown.size(), ' '));
    EXPECT_EQ(attr_at(5, 27), window_attr);
  }
}

TEST_F(ScannerTest, ChangeCdKeepsTheScriptNameAndChangeScriptNameSetsTheHeader) {
  disc("GAMES/FILES.BBS");
  Menu menu;
  m.type("mycd\r");
  // The CD name decides the .DAT file name and the script name decides the header, and after the
  // opening prompt the two change separately. The first scan therefore writes OTHER.DAT with the
  // header MYCD.BBS.
  pick(menu, 1);
  m.type("other\r");
  pick(menu, 0);
  pick(menu, 1);
  m.type("third\r");
  pick(menu, 2);
  m.type("x.scr\r");
  pick(menu, 0);
  run_until_idle();

  EXPECT_EQ(dat("OTHER.DAT"), "MYCD.BBS\r\nGAMES  1\r\n");
  EXPECT_EQ(dat("THIRD.DAT"), "X.SCR\r\nGAMES  1\r\n");
  // The CD was changed before the first scan, so no file was ever written under the first name.
  EXPECT_FALSE(home.exists("MYCD.DAT"));
  EXPECT_EQ(cd_name, "THIRD");
  EXPECT_EQ(at(3, 27, 8), "THIRD   ");
  EXPECT_EQ(at(5, 27, 12), "X.SCR       ");
}

TEST_F(ScannerTest, FortyLevelTree) {
  std::string rel;
  std::string expected = "MYCD.BBS\r\n";
  // One-letter names keep the deepest path at 79 characters, well under the limit, so this tests
  // depth alone. Each level has a description file and is listed before the next, so the number
  // equals the level.
  for (int level = 1; level <= 40; ++level) {
    rel += rel.empty() ? "A" : "/A";
    disc(rel + "/FILES.BBS");
    std::string dos_rel = rel;
    for (char& c : dos_rel) c = c == '/' ? '\\' : c;
    expected += dos_rel + "  " + std::to_string(level) + "\r\n";
  }
  m.type("mycd\r");
  m.push_key(keys::enter);
  run_until_idle();
  EXPECT_EQ(dat(), expected);
  EXPECT_EQ(at(21, 13, 30), " Scanning successful finished ");
}

TEST_F(ScannerTest, DirectoryWhosePathPassesTheLimitIsNamedNotListedNorEntered) {
  // 26 levels of eight-character names: "D:\" and the path below are 236
  // characters. Testing for "\FILES.BBS" below BBB takes exactly 250
  // characters; below CCCC it would take 251.
  std::string rel;
  for (int level = 0; level < 26; ++level) {
    rel += (rel.empty() ? "" : "/") + std::string("AAAAAAAA");
    disc(rel + "/FILES.BBS");
  }
  disc(rel + "/BBB/FILES.BBS");
  disc(rel + "/CCCC/FILES.BBS");
  // This path would show up if the walk skipped the line for CCCC but still went down into it.
  disc(rel + "/CCCC/D/FILES.BBS");
  // Sorted after the long branch, ZZ shows that the walk continues once a directory has been
  // skipped.
  disc("ZZ/FILES.BBS");
  m.type("mycd\r");
  m.push_key(keys::enter);
  run_until_idle();

  std::string dos_rel = rel;
  for (char& c : dos_rel) c = c == '/' ? '\\' : c;
  std::string expected = "MYCD.BBS\r\n";
  std::string a;
  for (int level = 1; level <= 26; ++level) {
    a += (a.empty() ? "" : "\\") + std::string("AAAAAAAA");
    expected += a + "  " + std::to_string(level) + "\r\n";
  }
  // The skipped directory uses no number: BBB is 27 and ZZ is 28.
  expected += dos_rel + "\\BBB  27\r\nZZ  28\r\n";
  EXPECT_EQ(dat(), expected);
  EXPECT_EQ(at(11, 3, 6), "ZZ  28");
  // The text before the path takes 19 of the 70 cells compared, leaving 51 for the path, so the
  // check does not reach the directory's own name at the end.
  EXPECT_EQ(at(12, 3, 70), std::string("SKIP path too long " + dos_rel).substr(0, 70)) << m.dump();
  EXPECT_EQ(at(21, 13, 30), " Scanning successful finished ");
}

// A disc may hold symbolic links; one that leads back into a directory the
// walk is inside would take it round and round (two of them without end).
TEST_F(ScannerTest, LinkBackToAnEnclosingDirectoryIsNamedNotListedNorEntered) {
  // Through the links A and GAMES\B this file appears to lie in those directories too, so a walk
  // that followed them would list them.
  disc("FILES.BBS");
  disc("GAMES/FILES.BBS");
  const fs::path root = home.path / "drives" / "D";
  fs::create_directory_symlink(".", root / "A");
  fs::create_directory_symlink("..", root / "GAMES" / "B");
  // GAMES has been left again by the time LINKED is entered, so it does not enclose the walk and
  // may be visited twice. The link B inside it is then met a second time, as LINKED\B.
  fs::create_directory_symlink("GAMES", root / "LINKED");  // no loop: followed
  m.type("mycd\r");
  m.push_key(keys::enter);
  run_until_idle();
  EXPECT_EQ(dat(), "MYCD.BBS\r\nGAMES  1\r\nLINKED  2\r\n");
  const std::vector<std::string> panel = {"SKIP loop LINKED\\B", "LINKED  2", "SKIP loop GAMES\\B",
                                          "GAMES  1", "SKIP loop A", ""};
  for (std::size_t i = 0; i < panel.size(); ++i) {
    const int row = 11 + static_cast<int>(i);
    EXPECT_EQ(at(row, 3, 20), panel[i] + std::string(20 - panel[i].size(), ' ')) << "row " << row;
  }
  EXPECT_EQ(at(21, 13, 30), " Scanning successful finished ");
}

// A link back to a nearer ancestor than the root is a loop as well.
TEST_F(ScannerTest, LinkToANearerAncestorIsALoop) {
  disc("GAMES/FILES.BBS");
  disc("GAMES/SUB/FILES.BBS");
  disc("GAMES/SUB/DEEP/FILES.BBS");
  const fs::path games = home.path / "drives" / "D" / "GAMES";
  // Both links resolve to GAMES, one level up from SUB and two up from DEEP. Each must be compared
  // with all the enclosing directories, not just with the root or the direct parent.
  fs::create_directory_symlink("..", games / "SUB" / "UP");
  fs::create_directory_symlink("../..", games / "SUB" / "DEEP" / "UP2");
  m.type("mycd\r");
  m.push_key(keys::enter);
  run_until_idle();
  EXPECT_EQ(dat(), "MYCD.BBS\r\nGAMES  1\r\nGAMES\\SUB  2\r\nGAMES\\SUB\\DEEP  3\r\n");
  const std::vector<std::string> panel = {"SKIP loop GAMES\\SUB\\UP", "SKIP loop GAMES\\SUB\\DEEP\\UP2",
                                          "GAMES\\SUB\\DEEP  3", "GAMES\\SUB  2", "GAMES  1", ""};
  for (std::size_t i = 0; i < panel.size(); ++i) {
    const int row = 11 + static_cast<int>(i);
    EXPECT_EQ(at(row, 3, 30), panel[i] + std::string(30 - panel[i].size(), ' ')) << "row " << row;
  }
}

// A link whose target leaves the drive is not there: neither listed nor
// entered, and named in the panel. The drive entry itself may lead anywhere.
TEST_F(ScannerTest, LinksOutOfTheDriveAreNamedNotListedNorEntered) {
  const fs::path drive = home.path / "drives" / "D";
  // D becomes a link to a folder outside drives, so the limits of the drive have to be taken from
  // where D leads and not from its path. The disc files written below go through this link.
  fs::remove(drive);
  fs::create_directories(home.path / "cd");
  fs::create_directory_symlink(home.path / "cd", drive);
  home.write("outside/FILES.BBS", "x\r\n");
  home.write("outside/DEEP/FILES.BBS", "x\r\n");
  home.write("drives/E/FILES.BBS", "x\r\n");
  disc("GAMES/FILES.BBS");
  // A relative target counts from the folder that really holds the link, here cd, and so leads to
  // the outside folder in the home.
  fs::create_directory_symlink("../outside", drive / "ESCAPE");
  fs::create_directory_symlink(home.path / "drives" / "E", drive / "SIBLING");
  fs::create_directory_symlink("/", drive / "ROOTLNK");
  fs::create_directory_symlink("GAMES", drive / "INSIDE");
  // The target steps out of the drive and back in. It ends inside, so it is followed and listed
  // like a plain directory.
  fs::create_directory_symlink("../cd/GAMES", drive / "BACK");
  m.type("mycd\r");
  m.push_key(keys::enter);
  run_until_idle();
  EXPECT_EQ(dat(), "MYCD.BBS\r\nBACK  1\r\nGAMES  2\r\nINSIDE  3\r\n");
  // Skipped links use no number, so BACK, GAMES and INSIDE are numbered 1 to 3 without a gap.
  const std::vector<std::string> panel = {"SKIP link out of drive SIBLING", "SKIP link out of drive ROOTLNK",
                                          "INSIDE  3", "GAMES  2", "SKIP link out of drive ESCAPE", "BACK  1", ""};
  for (std::size_t i = 0; i < panel.size(); ++i) {
    const int row = 11 + static_cast<int>(i);
    EXPECT_EQ(at(row, 3, 31), panel[i] + std::string(31 - panel[i].size(), ' ')) << "row " << row;
  }
  EXPECT_EQ(at(21, 13, 30), " Scanning successful finished ");
}

// A CD-ROM setting that does not start with a drive letter of the drive
// table is a drive that cannot be searched, whatever host folder it names.
TEST_F(ScannerTest, CdRomSettingOffTheDriveTableCannotBeSearched) {
  disc("GAMES/FILES.BBS");
  const std::string older = "MYCD.BBS\r\nOLD  1\r\n";
  // Some of these name folders that do exist on the host, such as the root, /tmp or the very
  // folder behind D, and must be refused all the same. Q: has the right form but no entry, and 1:
  // starts with a digit.
  for (const std::string& drive : {std::string("/"), std::string("\\"), std::string("."),
                                   std::string("drives\\D"), std::string("/tmp"), std::string("Q:"), std::string("1:")}) {
    SCOPED_TRACE(drive);
    set_slot(dir_settings.cdrom_drive, drive);
    home.write("MYCD.DAT", older);
    m.held.clear();
    m.type("mycd\r");
    m.push_key(keys::enter);
    run_until_idle();
    const std::string expected = (" ERROR could not open file " + drive + " ").substr(0, 62);
    ASSERT_EQ(m.held.size(), 1u) << m.dump();
    EXPECT_EQ(m.held[0].text, expected + std::string(62 - expected.size(), ' '));
    // The drive has to be found unusable before the old directory file is replaced, otherwise a
    // wrong setting would cost the user the earlier list.
    EXPECT_EQ(dat(), older);
  }
}

TEST_F(ScannerTest, UnreadableDirectoryYieldsNoEntries) {
  disc("LOCKED/SUB/FILES.BBS");
  disc("OPEN/FILES.BBS");
  const fs::path locked = home.path / "drives" / "D" / "LOCKED";
  fs::permissions(locked, fs::perms::none);
  // Permissions do not stop root; then the directory is simply readable.
  const bool readable = ::access(locked.c_str(), R_OK | X_OK) == 0;
  m.type("mycd\r");
  m.push_key(keys::enter);
  run_until_idle();
  // Access is given back as soon as the scan is over, ahead of the checks, so that the tree is not
  // left locked if one of them fails.
  fs::permissions(locked, fs::perms::owner_all);
  // LOCKED has no description file of its own, so when it can be read only its SUB is added, and
  // OPEN moves from 1 to 2.
  EXPECT_EQ(dat(), readable ? "MYCD.BBS\r\nLOCKED\\SUB  1\r\nOPEN  2\r\n" : "MYCD.BBS\r\nOPEN  1\r\n");
  EXPECT_EQ(at(21, 13, 30), " Scanning successful finished ");
}

TEST_F(ScannerTest, FailingDescriptionOpenCountsAsMissing) {
  sample_disc();
  m.type("mycd\r");
  m.push_key(keys::enter);
  dos::Faults faults;
  // Opens are counted from the start of the scan. The root is not tested for a description file,
  // so GAMES is the second open and ARCADE the third; ARCADE loses its line and the later numbers
  // move down by one.
  faults.fail_open_at = 3;  // the directory file, GAMES, then GAMES\ARCADE
  faults.error_code = 2;
  dos::inject_faults(faults);
  run_until_idle();
  EXPECT_EQ(dat(), "MYCD.BBS\r\nGAMES  1\r\nMISC  2\r\nTEXTS\\MANUALS  3\r\nUTILS  4\r\n");
}

TEST_F(ScannerTest, DriveGoneMidScanLeavesAWholeFile) {
  sample_disc();
  // The drive entry goes once GAMES\ARCADE has been listed: the walk holds
  // the drive's root, so it reads the rest of the tree it began.
  const fs::path drive = home.path / "drives" / "D";
  m.on_poll = [&](int) {
    // The newest panel line tells how far the scan has got. The exists() test makes the rename
    // happen once: the same line can still be on top at the next poll, and renaming a missing
    // folder would throw.
    if (at(11, 3, 15) == "GAMES\\ARCADE  2" && fs::exists(drive)) fs::rename(drive, home.path / "gone");
  };
  m.type("mycd\r");
  m.push_key(keys::enter);
  run_until_idle();
  const std::string file = dat();
  EXPECT_EQ(file, "MYCD.BBS\r\nGAMES  1\r\nGAMES\\ARCADE  2\r\nMISC  3\r\nTEXTS\\MANUALS  4\r\nUTILS  5\r\n");
}

TEST_F(ScannerTest, FileNotWrittenWholeIsReportedInsteadOfSuccess) {
  struct Case {
    std::string name;
    dos::Faults faults;
  };
  dos::Faults header_fails;
  header_fails.fail_write_at = 1;
  dos::Faults disk_full;
  // The header and the GAMES line take 10 bytes each, so the limit falls 5 bytes into the 17 of
  // the GAMES\ARCADE line.
  disk_full.write_limit = 25;  // the header and the first line, then part of one
  dos::Faults last_flush;
  last_flush.fail_close_at = 1;  // a full disk that shows only at the last flush
  const std::vector<Case> cases = {{"header write fails", header_fails},
                                   {"disk full mid-scan", disk_full},
                                   {"last flush fails", last_flush}};
  const std::string older = "MYCD.BBS\r\nGAMES  1\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sample_disc();
    home.write("MYCD.DAT", older);
    m.held.clear();
    m.type("mycd\r");
    m.push_key(keys::enter);
    // Set last, just before the run, so that the counts begin with the scan's own file calls.
    dos::inject_faults(c.faults);
    run_until_idle();
    dos::clear_faults();
    // The older file stays whole and nothing unfinished is left beside it.
    EXPECT_EQ(dat(), older);
    // The whole folder is compared, so a leftover partial file fails the test under any name.
    EXPECT_EQ(home_files(), std::vector<std::string>{"MYCD.DAT"});
    const std::string expected =
        std::string(" ERROR could not write file " + home_path + "\\MYCD.DAT ").substr(0, 62);
    ASSERT_EQ(m.held.size(), 1u);
    EXPECT_EQ(m.held[0].text, expected + std::string(62 - expected.size(), ' '));
    EXPECT_EQ(m.held[0].attr, warning_attr);
    EXPECT_EQ(at(21, 13, 62), std::string(62, ' '));
  }
}

TEST_F(ScannerTest, DriveThatCannotBeSearchedIsReportedAndKeepsTheOlderFile) {
  struct Case {
    std::string name;
    std::string drive;  // the CD-ROM setting
    // Run inside the loop just before its own scan, because the second case destroys the disc
    // behind D.
    std::function<void()> prepare;
  };
  const fs::path drive_d = home.path / "drives" / "D";
  const std::vector<Case> cases = {
      {"drive letter without an entry", "E:", [] {}},
      {"link to a CD that is not mounted", "D:",
       [&] {
         fs::remove_all(drive_d);
         // The target is never created, so the drive entry exists but leads nowhere. That must be
         // reported just like a letter without an entry.
         fs::create_directory_symlink(home.path / "cdrom-not-mounted", drive_d);
       }},
  };
  const std::string older = "MYCD.BBS\r\nGAMES  1\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    set_slot(dir_settings.cdrom_drive, c.drive);
    home.write("MYCD.DAT", older);
    m.held.clear();
    m.type("mycd\r");
    m.push_key(keys::enter);
    run_until_idle();
    const std::string expected = " ERROR could not open file " + c.drive + " ";
    ASSERT_EQ(m.held.size(), 1u) << m.dump();
    EXPECT_EQ(m.held[0].text, expected + std::string(62 - expected.size(), ' '));
    EXPECT_EQ(m.held[0].attr, warning_attr);
    EXPECT_EQ(dat(), older);
  }
}

TEST_F(ScannerTest, TerminationMidScanKeepsTheOlderFile) {
  sample_disc();
  const std::string older = "OLDCD.BBS\r\nOLD\\DIR  1\r\n";
  home.write("MYCD.DAT", older);
  // SIGTERM arrives once the first directory line has been written.
  m.on_poll = [&](int) {
    // The panel line is the sign that the scan is under way, so the signal arrives with output
    // already begun and not before the file is opened.
    if (at(11, 3, 8) == "GAMES  1") m.pending_signal = 15;
  };
  m.type("mycd\r");
  m.push_key(keys::enter);
  // Termination leaves the screen as its own exception. The older file must come through
  // untouched, without the lines listed so far.
  EXPECT_THROW(run(), Terminated);
  EXPECT_EQ(dat(), older);
  EXPECT_EQ(home_files(), std::vector<std::string>{"MYCD.DAT"});
}

// A home folder that takes no new file (permissions, which do not stop
// root: run as another user) still gets an existing directory file
// written in place.
TEST_F(ScannerTest, FolderRefusingTheTemporaryFileStillGetsTheFile) {
  sample_disc();
  home.write("MYCD.DAT", "OLD\r\n");
  // Without write permission on the folder no file can be created or renamed in it, but the
  // existing MYCD.DAT can still be opened for writing.
  fs::permissions(home.path, fs::perms::owner_read | fs::perms::owner_exec);
  const std::optional<bool> as_expected = as_unprivileged_user(home.path, [&] {
    m.type("mycd\r");
    m.push_key(keys::enter);
    // Running out of keys is the normal end here. It is caught inside the callback so that the
    // file and the message can be compared there and reduced to one result.
    try {
      run();
    } catch (const KeyScriptExhausted&) {
    }
    return dat() == sample_dat && at(21, 13, 30) == " Scanning successful finished ";
  });
  // Restored before the skip below, so that the folder is writable again whichever way the test
  // ends.
  fs::permissions(home.path, fs::perms::owner_all);
  if (!as_expected) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_TRUE(*as_expected);
  EXPECT_EQ(home_files(), std::vector<std::string>{"MYCD.DAT"});
}

}  // namespace
}  // namespace vlm::test
