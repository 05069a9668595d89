/*
 * Drives the screen that adds alternate description paths to a CD's directory file, and checks the
 * cells, the held messages and the files it leaves. Whole-screen tests script their keys first and
 * then run the screen until it asks for a key that is not there, which leaves the display as it
 * stood at that moment. Tests of the rewrite alone write MYCD.DAT, call append_descriptions
 * directly and compare the file byte for byte. In both kinds the temporary MYCD.TMP must be gone
 * afterwards, and a rewrite that fails or is refused must leave the directory file unchanged.
 */
#include <string>
#include <vector>

#include "scan/screens/scanner_screen.h"
#include "screen/frames.h"
#include "screen/primitives.h"
#include "support/working_screen_fixture.h"
#include "testkit/dos_faults.h"

namespace vlm::test {
namespace {

struct AlternateTest : WorkingScreenTest {
  static constexpr const char* plain =
      "MYCD.BBS\r\nGAMES  5\r\nGAMES\\ARCADE  7\r\nUTILS  9\r\n";

  int run() { return alternate_descriptions(cd_name); }
  // The exception is the expected end: it comes when the screen waits for a key after the script
  // has run out. A screen that returns by itself fails here, with the display printed.
  void run_until_idle() { EXPECT_THROW(run(), KeyScriptExhausted) << m.dump(); }
  std::string dat() const { return home.read("MYCD.DAT"); }
  // Drops the padding blanks, and answers with a text of its own when there is no such message, so
  // that it can be used in failure output without reading past the end.
  std::string held_text(std::size_t i) const {
    if (i >= m.held.size()) return "(nothing held)";
    std::string t = m.held[i].text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
};

TEST_F(AlternateTest, ScreenLayoutWithANamedCdGoesStraightToTheAlternatePath) {
  cd_name = "MYCD";
  run_until_idle();

  EXPECT_EQ(ch_at(1, 1), 218);
  EXPECT_EQ(ch_at(22, 78), 217);
  EXPECT_EQ(at(1, 8, 60), " A L T E R N A T E  C D - D E S C R I P T I O N   F I L E S ");
  const std::vector<std::string> labels = {
      " ", "     Directory - File : ", " ", " Path of alternate CD Description - File ",
  };
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const int row = static_cast<int>(i) + 2;
    EXPECT_EQ(at(row, 3, static_cast<int>(labels[i].size())), labels[i]) << "row " << row;
  }
  EXPECT_EQ(at(3, 27, 12), "MYCD        ");
  EXPECT_EQ(attr_at(3, 27), window_attr);
  EXPECT_EQ(ch_at(9, 2), 218);
  EXPECT_EQ(ch_at(20, 77), 217);
  EXPECT_EQ(at(10, 3, 10), " Directory");
  EXPECT_EQ(at(21, 3, 10), "Message : ");
  // The alternate-path field is open: 31 cells in the field colours.
  EXPECT_EQ(at(6, 4, 31), std::string(31, ' '));
  EXPECT_EQ(attr_at(6, 4), field_attr);
  // Columns 4 to 34 are the 31 cells, so this is the last one.
  EXPECT_EQ(attr_at(6, 34), field_attr);

  // Then the menu at (3, 50), on its first item.
  m.push_key(keys::esc);
  // This run starts the screen anew; Esc leaves the path field empty and the script ends at the
  // menu.
  run_until_idle();
  EXPECT_EQ(ch_at(3, 50), 218);
  EXPECT_EQ(ch_at(8, 74), 217);
  const std::vector<std::string> items = {" Append Description    ", " Change Directory File ",
                                          " Change CD-DSF Path    ", " Quit                  "};
  for (std::size_t i = 0; i < items.size(); ++i) {
    const int row = 4 + static_cast<int>(i);
    EXPECT_EQ(at(row, 51, 23), items[i]) << "row " << row;
    // Comparing the two truths checks both sides: the first item is highlighted and the others are
    // not.
    EXPECT_EQ(attr_at(row, 52) == field_attr, i == 0) << "row " << row;
  }
}

TEST_F(AlternateTest, UndefinedCdIsAskedForFirst) {
  run_until_idle();
  EXPECT_EQ(attr_at(3, 27), field_attr);
  EXPECT_EQ(attr_at(3, 34), field_attr);
  // The mask keeps the background and sets the foreground to 0.
  EXPECT_EQ(attr_at(6, 4), window_attr & 0xF0);  // cleared, not yet a field
}

// The number in xxxN.yyy counts directory lines from 1 and has nothing to do with the directory's
// own number: GAMES has number 5 but gets xxx1.yyy. The header is not counted and gets only the AP
// mark.
TEST_F(AlternateTest, AppendRewritesEveryLineByItsPosition) {
  home.write("MYCD.DAT", plain);
  // The first answer is the CD name, the second the alternate path; both are typed in lower case
  // and used in upper case.
  m.type("mycd\rd:\\descr\r");
  m.push_key(keys::enter);  // Append Description
  run_until_idle();

  EXPECT_EQ(dat(),
            "MYCD.BBS  AP\r\n"
            "GAMES  5  D:\\DESCR\\xxx1.yyy\r\n"
            "GAMES\\ARCADE  7  D:\\DESCR\\xxx2.yyy\r\n"
            "UTILS  9  D:\\DESCR\\xxx3.yyy\r\n");
  EXPECT_FALSE(home.exists("MYCD.TMP"));
  EXPECT_EQ(cd_name, "MYCD");
  EXPECT_EQ(at(6, 4, 9), "D:\\DESCR ");
  // The newest line stands at the top and pushes the older ones down, so the header, written
  // first, is three rows below.
  EXPECT_EQ(at(11, 3, 27), "UTILS  9  D:\\DESCR\\xxx3.yyy");
  EXPECT_EQ(at(14, 3, 13), "MYCD.BBS  AP ");
  EXPECT_EQ(at(21, 13, 62), std::string(62, ' '));
  EXPECT_TRUE(m.held.empty());
}

// The rewrite does not look for an earlier AP or path. It adds to whatever the line holds and
// counts from 1 again.
TEST_F(AlternateTest, AppendingTwiceAppendsAgain) {
  home.write("MYCD.DAT", "MYCD.BBS\r\nGAMES  1\r\n");
  cd_name = "MYCD";
  m.type("d:\\descr\r");
  m.push_keys({keys::enter, keys::enter});
  run_until_idle();
  EXPECT_EQ(dat(), "MYCD.BBS  AP  AP\r\nGAMES  1  D:\\DESCR\\xxx1.yyy  D:\\DESCR\\xxx1.yyy\r\n");
}

TEST_F(AlternateTest, LinesAreRewrittenWholeWhateverTheirLength) {
  struct Case {
    std::string name;
    std::string before;
    std::string after;
  };
  const std::string long_path(100, 'L');
  const std::string split_end(48, 'S');  // its CR and LF fall into different pieces
  // A last line without a line end gets one in the rewrite. The long lines show that a line read
  // in several pieces still gets one suffix, at its real end, and counts once.
  const std::vector<Case> cases = {
      {"header alone", "MYCD.BBS\r\n", "MYCD.BBS  AP\r\n"},
      {"no line end at the end", "MYCD.BBS\r\nGAMES  1", "MYCD.BBS  AP\r\nGAMES  1  X\\xxx1.yyy\r\n"},
      {"long directory line", "MYCD.BBS\r\n" + long_path + "  1\r\nB  2\r\n",
       "MYCD.BBS  AP\r\n" + long_path + "  1  X\\xxx1.yyy\r\nB  2  X\\xxx2.yyy\r\n"},
      {"line end across two pieces", "MYCD.BBS\r\n" + split_end + "\r\nB  2\r\n",
       "MYCD.BBS  AP\r\n" + split_end + "  X\\xxx1.yyy\r\nB  2  X\\xxx2.yyy\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    home.write("MYCD.DAT", c.before);
    append_descriptions("MYCD", "X");
    EXPECT_EQ(dat(), c.after);
    EXPECT_FALSE(home.exists("MYCD.TMP"));
  }
}

// The converter reads a header of up to 49 characters and a directory line of
// up to 249, line end included; the rest of a longer line would be read as a
// further directory line. A rewrite that would make any line longer is refused.
TEST_F(AlternateTest, RewriteThatTheConverterCouldNotReadWholeIsRefused) {
  struct Case {
    std::string name;
    std::string before;
    std::string after;    // the directory file afterwards
    std::string refused;  // the message, empty when the rewrite goes through
  };
  // With the alternate path "X" a directory line grows by 12 characters
  // ("  X\xxx1.yyy") and the header by 4 ("  AP").
  const std::string path_232(232, 'P');  // "<path>  1" is 235 characters
  // A header after eight appends: 43 characters with a name of 11, 44 with 12.
  std::string marks;
  for (int i = 0; i < 8; ++i) marks += "  AP";
  const std::string long_header = "ABCDEFGH.BBS" + marks + "\r\nA  1\r\n";
  const std::string long_line = "MYCD.BBS\r\nA  1\r\n" + path_232 + "P  2\r\n";
  const std::vector<Case> cases = {
      {"directory line reaches 249", "MYCD.BBS\r\n" + path_232 + "  1\r\n",
       "MYCD.BBS  AP\r\n" + path_232 + "  1  X\\xxx1.yyy\r\n", ""},
      {"directory line passes 249", long_line, long_line,
       " ERROR line 3 would grow too long, file unchanged"},
      {"header reaches 49", "ABCDEFG.BBS" + marks + "\r\nA  1\r\n",
       "ABCDEFG.BBS" + marks + "  AP\r\nA  1  X\\xxx1.yyy\r\n", ""},
      {"header passes 49", long_header, long_header,
       " ERROR line 1 would grow too long, file unchanged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    home.write("MYCD.DAT", c.before);
    // The cases share one machine, so messages and window contents of the case before have to go
    // first.
    m.held.clear();
    set_window(3, 2, 24, 79);
    clear_window();
    append_descriptions("MYCD", "X");
    EXPECT_EQ(dat(), c.after);
    EXPECT_FALSE(home.exists("MYCD.TMP"));
    if (c.refused.empty()) {
      EXPECT_TRUE(m.held.empty()) << held_text(0);
    } else {
      ASSERT_EQ(m.held.size(), 1u);
      EXPECT_EQ(held_text(0), c.refused);
      EXPECT_EQ(m.held[0].attr, warning_attr);
    }
  }
}

TEST_F(AlternateTest, FailuresAreReportedAndLeaveTheDirectoryFileAsItWas) {
  struct Case {
    std::string name;
    std::string alt_path;
    bool dat_exists;
    std::string dat_bytes;
    dos::Faults faults;
    std::string message;
  };
  dos::Faults none;
  dos::Faults tmp_not_created;
  // The directory file is the first file opened, the temporary file the second.
  tmp_not_created.fail_open_at = 2;
  dos::Faults disk_full;
  disk_full.write_limit = 20;
  dos::Faults read_fails;
  // The first read succeeds, so the failure comes when the rewrite is already under way.
  read_fails.fail_read_at = 2;
  const std::vector<Case> cases = {
      {"no alternate path yet", "", true, plain, none, " ERROR no alternate path defined"},
      {"directory file missing", "X", false, "", none, " ERROR could not open file .\\MYCD.DAT"},
      {"temporary file not created", "X", true, plain, tmp_not_created,
       "ERROR  could not create file .\\MYCD.TMP"},
      {"empty directory file", "X", true, "", none, " ERROR directory file .\\MYCD.DAT is empty"},
      {"temporary file not written whole", "X", true, plain, disk_full,
       " ERROR could not write file .\\MYCD.TMP"},
      {"directory file not read whole", "X", true, plain, read_fails,
       " ERROR could not read file .\\MYCD.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(home.path / "MYCD.DAT");
    if (c.dat_exists) home.write("MYCD.DAT", c.dat_bytes);
    m.held.clear();
    m.beeps = 0;
    set_window(3, 2, 24, 79);
    clear_window();
    // The faults are in force for this one call only, so preparing and checking the files is not
    // disturbed.
    dos::inject_faults(c.faults);
    append_descriptions("MYCD", c.alt_path);
    dos::clear_faults();
    // Must stop the case here when it fails, since the next lines read held[0].
    ASSERT_EQ(m.held.size(), 1u);
    EXPECT_EQ(held_text(0), c.message);
    EXPECT_EQ(m.held[0].attr, warning_attr);
    EXPECT_EQ(m.beeps, 1);
    EXPECT_EQ(at(21, 13, 62), std::string(62, ' '));
    // A missing directory file must not be created by the failed attempt either.
    EXPECT_EQ(home.exists("MYCD.DAT"), c.dat_exists);
    if (c.dat_exists) {
      EXPECT_EQ(dat(), c.dat_bytes);
    }
    EXPECT_FALSE(home.exists("MYCD.TMP"));
  }
}

TEST_F(AlternateTest, ChangeFieldsLeftWithEscShowTheCurrentValuesAgain) {
  cd_name = "MYCD";
  Menu menu;
  m.type("d:\\descr\r");
  // Items count from 0 in menu order: 0 appends, 1 changes the directory file, 2 the alternate
  // path and 3 quits.
  pick(menu, 1);
  m.push_key(keys::esc);
  pick(menu, 2);
  m.push_key(keys::esc);
  run_until_idle();
  EXPECT_EQ(cd_name, "MYCD");
  EXPECT_EQ(at(3, 27, 8), "MYCD    ");
  EXPECT_EQ(at(6, 4, 31), "D:\\DESCR" + std::string(23, ' '));
  EXPECT_EQ(attr_at(6, 4), window_attr);
}

TEST_F(AlternateTest, ChangeFieldsTakeNewValuesInUpperCase) {
  // Only OTHER.DAT exists, so the append at the end succeeds only if the new name has replaced
  // MYCD.
  home.write("OTHER.DAT", "OTHER.BBS\r\nA  1\r\n");
  cd_name = "MYCD";
  Menu menu;
  m.type("d:\\descr\r");
  pick(menu, 1);
  m.type("other\r");
  pick(menu, 2);
  m.type("e:\\alt\r");
  pick(menu, 0);
  run_until_idle();
  EXPECT_EQ(cd_name, "OTHER");
  EXPECT_EQ(home.read("OTHER.DAT"), "OTHER.BBS  AP\r\nA  1  E:\\ALT\\xxx1.yyy\r\n");
}

TEST_F(AlternateTest, MenuStaysOpenOnEscLeftRightAndQuitLeaves) {
  cd_name = "MYCD";
  m.push_key(keys::esc);  // no alternate path
  // None of these keys may close the menu; if one did, the keys for Quit would remain and the
  // check of keys_left would fail.
  m.push_keys({keys::esc, keys::left, keys::right});
  Menu menu;
  pick(menu, 3);
  // Called without run_until_idle, because Quit has to return before the script runs out.
  EXPECT_EQ(run(), 0) << m.dump();
  EXPECT_EQ(m.keys_left(), 0u);
  // On leaving, the window is back at the screen's edges and the screen's own area is cleared.
  EXPECT_EQ(screen.win_top, 0);
  EXPECT_EQ(screen.win_right, 79);
  EXPECT_EQ(m.text(1, 12, 56), std::string(program_title));
  EXPECT_EQ(m.text(3, 2, 78), std::string(78, ' '));
  EXPECT_EQ(at(6, 4, 31), std::string(31, ' '));
}

}  // namespace
}  // namespace vlm::test
