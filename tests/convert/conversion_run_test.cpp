/*
 * Runs whole conversions of a small CD on an in-memory machine with a temporary home, then
 * compares the script file, list, log, message line, colours and beeps with exact expectations.
 * CdMachine prepares the home, settings, clock and window; a test adds disc contents, calls run()
 * and reads the results back through it. Failures come from numbered faults injected just before a
 * run, or from another platform whose poll or pause interrupts it. Settings, faults and the
 * current platform are shared by the whole process, so a test changes them after building its
 * CdMachine and puts cd.m back before its own platform goes out of scope.
 */
#include <sys/stat.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <random>
#include <utility>

#include <gtest/gtest.h>

#include "convert/conversion_log.h"
#include "convert/screens/conversion_screen.h"
#include "dos/append_journal.h"
#include "dos/files.h"
#include "dos/paths.h"
#include "screen/color_scheme.h"
#include "screen/menus.h"
#include "screen/panel.h"
#include "screen/primitives.h"
#include "screen/speaker.h"
#include "settings/dir_settings.h"
#include "support/test_machine.h"
#include "testkit/dos_faults.h"

namespace vlm {
namespace {

namespace fs = std::filesystem;

// The sample CD: GAMES with a mix of entries, UTILS without description file,
// EMPTY whose description file holds no acceptable line.
const std::string sample_dat = "MYCD.BBS\r\nGAMES  1\r\nUTILS  2\r\nEMPTY  3\r\n";
// The lengths given here differ from the sizes on the disc (12345 against 5, 99 against 7, 3
// against 4), so the expected output shows that sizes come from the files themselves. The
// continuation line belongs to MISSING.ZIP and has to disappear with it.
const std::string games_bbs =
    "GAME.ZIP  12345  Great game\r\n"
    "MISSING.ZIP  10  Not on the disc\r\n"
    " continuation line of the description\r\n"
    "TOOL.ARJ  99  12-31-95 Date stamped tool\r\n"
    "NOTE.TXT  3  01-02-96\r\n";

// Output of the sample with date stamps excluded and the length field skipped.
const std::string sample_script =
    "(TR_CDDIR)  1  D:\\GAMES\r\n"
    "GAME.ZIP  5  Great game\r\n"
    "TOOL.ARJ  7  Date stamped tool\r\n"
    "NOTE.TXT  4  \r\n"
    "(TR_CDDIR)  3  D:\\EMPTY\r\n";
// The directory number is filled to 3 characters before the bar, the name to 13 and the size to 8.
// Directory headings go to the script file and the log but not here.
const std::string sample_list =
    "1  |GAME.ZIP     5       Great game\r\n"
    "1  |TOOL.ARJ     7       Date stamped tool\r\n"
    "1  |NOTE.TXT     4       \r\n";
// UTILS has an error but no heading, because a heading is logged only once the directory's
// description file has been opened. EMPTY opens, so it has its heading although no entry follows.
const std::string sample_errors =
    "(TR_CDDIR)  1  D:\\GAMES\r\n"
    " ERROR File MISSING.ZIP doesn't exist on CD, skip file \r\n"
    " ERROR File D:\\UTILS\\FILES.BBS doesn't exist skip directory \r\n"
    "(TR_CDDIR)  3  D:\\EMPTY\r\n";

// The expected log is kept in pieces because runs differ between them: a repair line goes in after
// the date, and the directory file line is absent when MYCD.DAT cannot be opened. The date belongs
// to the clock CdMachine sets.
const std::string log_head =
    "\r\nC O N V E R T E R  L O G\r\n"
    "Date             : 03/07/96\r\n";
const std::string log_dat_line = "Directory File   : .\\MYCD.DAT\r\n";
const std::string log_body_head =
    "Script File      : SCRIPTS\\MYCD.BBS\r\n"
    "Start conversion : 09:05:02\r\n"
    "\r\nE R R O R S\r\n-----------\r\n";
// The stop time equals the start time because the test clock stands still, even though the run
// pauses in between.
const std::string log_stop = "\r\nStop conversion  : 09:05:02\r\n" + std::string(log_footer);

// `errors` must be empty or consist of whole lines ending in CR LF: log_stop begins with a CR LF
// of its own, which makes the blank line before the stop time.
std::string full_log(const std::string& errors) {
  return log_head + log_dat_line + log_body_head + errors + log_stop;
}

// A home with a CD drive D, the script and log folders and the converter's
// window drawn, on a fresh memory machine.
class CdMachine {
 public:
  // The settings are global, so each new CdMachine resets these five. A test that wants another
  // folder must set it after construction, or this overwrites it. The fixed clock gives the
  // 03/07/96 and 09:05:02 of the expected logs.
  CdMachine() {
    dos::set_home(tmp.path.string());
    fs::create_directories(tmp.path / "drives" / "D");
    fs::create_directories(tmp.path / "SCRIPTS");
    fs::create_directories(tmp.path / "LOGS");
    set_slot(dir_settings.home_dir, ".");
    set_slot(dir_settings.cdrom_drive, "D:");
    set_slot(dir_settings.script_dir, "SCRIPTS");
    set_slot(dir_settings.log_dir, "LOGS");
    set_slot(dir_settings.descr_name, "FILES.BBS");
    m.clock_time = CalendarTime{1996, 3, 7, 9, 5, 2};
    // The converter's window, as its screen leaves it for the run.
    set_window(3, 2, 24, 79);
    set_back(color_scheme.window_back);
    clear_window();
    set_fore(color_scheme.window_fore);
  }

  // UTILS gets a README so that the directory exists and only its description file is missing.
  // Tests that need another directory file call this first and then write MYCD.DAT again.
  void make_sample_cd() {
    tmp.write("MYCD.DAT", sample_dat);
    cd("GAMES/FILES.BBS", games_bbs);
    cd("GAMES/game.zip", "12345");  // lower case on disc, upper case in FILES.BBS
    cd("GAMES/TOOL.ARJ", "1234567");
    cd("GAMES/NOTE.TXT", "abcd");
    cd("UTILS/README", "no description file here");
    cd("EMPTY/FILES.BBS", "short\r\n");
  }

  void cd(const std::string& relative, const std::string& bytes) { tmp.write("drives/D/" + relative, bytes); }

  // The defaults drop date stamps and skip the length field; 0 keeps each of them. "MYCD" selects
  // MYCD.DAT, but the script file's name comes from the first line of that file.
  RunResult run(int date_stamps = 1, int filelength = 1) {
    return run_conversion("MYCD", date_stamps, filelength);
  }

  std::string script() const { return tmp.read("SCRIPTS/MYCD.BBS"); }
  std::string list() const { return tmp.read("SCRIPTS/MYCD.ALL"); }
  std::string log() const { return tmp.read("LOGS/MYCD.LOG"); }

  // Window (row, col) to the screen's 1-based cells.
  std::string at(int row, int col, int len) const { return m.text(row + 2, col + 1, len); }
  std::uint8_t attr_at(int row, int col) const { return m.attr(row + 2, col + 1); }
  // The message field covers window columns 13 to 77, so a 65-character message ends just before
  // the border at 78. On the screen it starts at row 23, column 14, which is what tests with their
  // own platform read directly.
  std::string message() const { return at(21, 13, 65); }
  // A mark where the converter screen has its right border.
  void mark(int row, int col) {
    // Drawn on whichever platform is current, so a test with its own platform has to install it
    // before calling this. A mark that survives the run proves that nothing was written past a
    // field.
    goto_rc(row, col);
    put_text("|");
  }

  // Colours are turned into a screen attribute by setting them and reading the high byte of the
  // global attribute. The saved value is put back so that asking for an expected colour does not
  // change what is drawn next.
  static std::uint8_t attr_of(int fore, int back) {
    const std::uint16_t saved = screen.attribute;
    set_fore(fore);
    set_back(back);
    const auto a = static_cast<std::uint8_t>(screen.attribute >> 8);
    screen.attribute = saved;
    return a;
  }
  static std::uint8_t warning_attr() { return attr_of(color_scheme.warning_fore, color_scheme.warning_back); }
  static std::uint8_t notice_attr() { return attr_of(color_scheme.message_fore, color_scheme.message_back); }
  static std::uint8_t normal_attr() { return attr_of(color_scheme.window_fore, color_scheme.window_back); }

  // This also cuts text longer than `width`, so an expectation that is too long is shortened
  // without notice.
  static std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
  }

  // `m` refers into `tm`, so `tm` has to stay declared before it.
  test::TestMachine tm;
  MemoryPlatform& m = tm.m;
  test::TempDir tmp;
};

// Gives a test one fresh CdMachine. Tests that loop over cases use plain TEST and build a
// CdMachine in each pass, so that no files or screen contents carry over from one case to the
// next.
class ConversionRun : public ::testing::Test, public CdMachine {};

// GAME.ZIP is stored as game.zip on the disc: the lookup ignores case, and the output has the name
// as FILES.BBS spells it.
TEST_F(ConversionRun, SampleCdScriptLogAndList) {
  make_sample_cd();
  ASSERT_EQ(run(), RunResult::finished) << m.dump();
  EXPECT_EQ(script(), sample_script);
  EXPECT_EQ(list(), sample_list);
  EXPECT_EQ(log(), full_log(sample_errors));
}

// With both options off, the text after the name is kept whole behind the real size: GAME.ZIP has
// 5 from the disc and then the 12345 of its description line. The missing file and its
// continuation line are still left out.
TEST_F(ConversionRun, OptionsOffKeepLengthFieldAndDateStamps) {
  make_sample_cd();
  ASSERT_EQ(run(0, 0), RunResult::finished) << m.dump();
  EXPECT_EQ(script(),
            "(TR_CDDIR)  1  D:\\GAMES\r\n"
            "GAME.ZIP  5  12345  Great game\r\n"
            "TOOL.ARJ  7  99  12-31-95 Date stamped tool\r\n"
            "NOTE.TXT  4  3  01-02-96\r\n"
            "(TR_CDDIR)  3  D:\\EMPTY\r\n");
  EXPECT_EQ(list(),
            "1  |GAME.ZIP     5       12345  Great game\r\n"
            "1  |TOOL.ARJ     7       99  12-31-95 Date stamped tool\r\n"
            "1  |NOTE.TXT     4       3  01-02-96\r\n");
}

TEST_F(ConversionRun, ScreenAfterFinishedRun) {
  make_sample_cd();
  ASSERT_EQ(run(), RunResult::finished);
  EXPECT_EQ(at(4, 26, 16), "SCRIPTS\\MYCD.BBS") << m.dump();
  // Comparing the field's full width also proves that nothing of an earlier directory is left
  // behind the text.
  EXPECT_EQ(at(7, 26, 42), padded("(TR_CDDIR)  3", 42)) << m.dump();
  EXPECT_EQ(at(8, 3, 75), padded("D:\\EMPTY", 75)) << m.dump();
  // Newest entry on top of the panel.
  EXPECT_EQ(at(11, 3, 71), padded("NOTE.TXT  4  ", 71)) << m.dump();
  EXPECT_EQ(at(12, 3, 71), padded("TOOL.ARJ  7  Date stamped tool", 71)) << m.dump();
  EXPECT_EQ(at(13, 3, 71), padded("GAME.ZIP  5  Great game", 71)) << m.dump();
  EXPECT_EQ(at(14, 3, 71), std::string(71, ' ')) << m.dump();
  EXPECT_EQ(message(), padded(" Conversion successful finished ", 65)) << m.dump();
  EXPECT_EQ(attr_at(21, 13), notice_attr());
  // The notice is 32 characters long and ends at column 44, so column 53 lies in the blanks behind
  // it, which must not take the notice's colours.
  EXPECT_EQ(attr_at(21, 13 + 40), normal_attr());
  EXPECT_EQ(attr_at(7, 26), normal_attr());
  // The run has to leave the normal colours set, or whatever is drawn after it would come out in
  // the notice's.
  EXPECT_EQ(screen.attribute >> 8, normal_attr());
  // CREATE notice, missing file, missing description file, final notice.
  EXPECT_EQ(m.beeps, 4);
  EXPECT_GT(m.slept_ms, 0) << "the CREATE notice is held for a pause";
}

TEST_F(ConversionRun, SecondRunAppendsAndReplacesTheLog) {
  make_sample_cd();
  ASSERT_EQ(run(), RunResult::finished);
  // A different day and time tell the new log from the old one: the log is written afresh, while
  // the script file and the list grow by a whole conversion.
  m.clock_time = CalendarTime{1996, 3, 8, 17, 45, 10};
  ASSERT_EQ(run(), RunResult::finished);
  EXPECT_EQ(script(), sample_script + sample_script);
  EXPECT_EQ(list(), sample_list + sample_list);
  EXPECT_EQ(log(),
            "\r\nC O N V E R T E R  L O G\r\nDate             : 03/08/96\r\n" + log_dat_line +
                "Script File      : SCRIPTS\\MYCD.BBS\r\nStart conversion : 17:45:10\r\n"
                "\r\nE R R O R S\r\n-----------\r\n" +
                sample_errors + "\r\nStop conversion  : 17:45:10\r\n" + std::string(log_footer));
}

TEST_F(ConversionRun, ExistingScriptFileIsExtended) {
  make_sample_cd();
  tmp.write("SCRIPTS/MYCD.BBS", "(TR_CDDIR)  9  D:\\OLD\r\n");
  ASSERT_EQ(run(), RunResult::finished);
  EXPECT_EQ(script(), "(TR_CDDIR)  9  D:\\OLD\r\n" + sample_script);
}

// A run from the screen repairs what a killed one left, as every run does,
// and shows the line in its panel (the log has it after its date).
TEST_F(ConversionRun, ARunKilledBeforeIsRepairedAndThePanelSaysSo) {
  make_sample_cd();
  // This line is 23 bytes with its CR LF, the length to which the repair must cut the file back.
  tmp.write("SCRIPTS/MYCD.BBS", "(TR_CDDIR)  9  D:\\OLD\r\n");
  {
    // A run that died while appending: its journal stays, its lock free.
    dos::File script = dos::open("SCRIPTS\\MYCD.BBS", dos::Mode::append);
    dos::AppendJournal journal;
    std::vector<std::string> repairs;
    // The journal has to begin before the write, while the file still has its older length.
    // Leaving the block without ending the journal closes the files and keeps the journal on disc,
    // as a killed run would.
    ASSERT_EQ(journal.begin("SCRIPTS\\MYCD.BBS", {{&script, false}}, repairs), dos::AppendJournal::Begin::begun);
    ASSERT_TRUE(script.write("(TR_CDDIR)  1  D:\\GAMES\r\nGAME.ZIP  5  Gre"));
  }
  ASSERT_EQ(run(), RunResult::finished) << m.dump();
  EXPECT_EQ(script(), "(TR_CDDIR)  9  D:\\OLD\r\n" + sample_script);
  const std::string line = "repaired what a run that did not finish left: " + (tmp.path / "SCRIPTS").string() +
                           "/MYCD.BBS cut back to 23 bytes";
  // The repair line stands between the date and the directory file line. The rest is the log of an
  // ordinary run, so a repair does not count as an error.
  EXPECT_EQ(log(), log_head + " " + line + " \r\n" + log_dat_line + log_body_head + sample_errors + log_stop);
  // Below the three entries of the run.
  EXPECT_EQ(at(14, 3, 70), line.substr(0, 70)) << m.dump();
  // A journal left behind would make a later run cut off the conversion just appended.
  EXPECT_FALSE(tmp.exists("SCRIPTS/MYCD.BBS.journal"));
}

// Skipped directories and files are not failures: the run still reports success. GAMES keeps its
// heading in the script file because its description file opened, though it adds no entry and the
// list stays empty.
TEST_F(ConversionRun, EverySkipStillEndsInTheFinalNotice) {
  tmp.write("MYCD.DAT", "MYCD.BBS\r\nNONE  1\r\nGAMES  2\r\n");
  cd("GAMES/FILES.BBS", "GONE.ZIP  1  Not there\r\n");
  ASSERT_EQ(run(), RunResult::finished);
  EXPECT_EQ(script(), "(TR_CDDIR)  2  D:\\GAMES\r\n");
  EXPECT_EQ(list(), "");
  EXPECT_EQ(log(), full_log(" ERROR File D:\\NONE\\FILES.BBS doesn't exist skip directory \r\n"
                            "(TR_CDDIR)  2  D:\\GAMES\r\n"
                            " ERROR File GONE.ZIP doesn't exist on CD, skip file \r\n"));
  EXPECT_EQ(message(), padded(" Conversion successful finished ", 65)) << m.dump();
}

// Stops the run at the Nth poll, so the screen can be read as it was then.
class StopAtPoll : public MemoryPlatform {
 public:
  // With 1 the first poll throws. With 0 the count goes straight below zero, so the run is not
  // stopped, which OnlyContinueErasesTheError relies on.
  explicit StopAtPoll(int n) : left_(n) {}
  void poll() override {
    if (--left_ == 0) throw Terminated{15};
  }

 private:
  int left_;
};

TEST(ConversionRunScreen, SkipMessagesOnTheMessageLine) {
  struct Case {
    const char* name;
    std::string dat;
    int stop_at;  // the poll after the skip
    std::string shown;
    std::size_t cleared;  // blanks written before the message
  };
  // The first poll comes at the first directory. With NONE skipped there, the second finds its
  // message still shown; GONE.ZIP is the first entry of GAMES, so its message is read at the
  // third. The two messages clear fields of different widths, 65 and 62.
  const Case cases[] = {
      {"data file", "MYCD.BBS\r\nGAMES  1\r\n", 3, " ERROR File GONE.ZIP doesn't exist on CD, skip file ", 65},
      {"description file", "MYCD.BBS\r\nNONE  1\r\nGAMES  2\r\n", 2,
       " ERROR Script-File doesn't exist skip directory ", 62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CdMachine cd;
    cd.tmp.write("MYCD.DAT", c.dat);
    cd.cd("GAMES/FILES.BBS", "GONE.ZIP  1  Not there\r\nGAME.ZIP  1  x\r\n");
    cd.cd("GAMES/GAME.ZIP", "1");
    StopAtPoll stopper(c.stop_at);
    // Only the screen, keys and clock move to the stopper; the files stay in cd's home. The
    // stopper is local to this pass, so cd.m must be current again before the pass ends.
    set_platform(&stopper);
    // The mark stands on the first cell behind the cleared field: column 78 for 65 blanks, 75 for
    // 62.
    cd.mark(21, 13 + static_cast<int>(c.cleared));
    EXPECT_THROW(cd.run(), Terminated);
    const std::string line = stopper.text(23, 14, static_cast<int>(c.cleared));
    set_platform(&cd.m);
    EXPECT_EQ(line, CdMachine::padded(c.shown, c.cleared)) << stopper.dump();
    EXPECT_EQ(stopper.attr(23, 14), CdMachine::warning_attr());
    EXPECT_EQ(stopper.attr(23, 14 + static_cast<int>(c.shown.size())), CdMachine::normal_attr())
        << "the blanks after the message keep the normal colours";
    EXPECT_EQ(stopper.ch(23, 14 + static_cast<int>(c.cleared)), '|') << "no more than the field is cleared";
    EXPECT_EQ(stopper.beeps, 2) << "the CREATE notice and the skip";
  }
}

// Calls `at_pause` at the first pause.
class SnapshotAtPause : public StopAtPoll {
 public:
  using StopAtPoll::StopAtPoll;
  void sleep_ms(int ms) override {
    // The callback is taken out of at_pause before it is called, so later pauses find it empty and
    // the snapshot keeps the state of the first. It runs before the pause itself, while the notice
    // is on the screen.
    if (at_pause) std::exchange(at_pause, nullptr)();
    StopAtPoll::sleep_ms(ms);
  }
  std::function<void()> at_pause;
};

TEST(ConversionRunScreen, CreateNoticeIsReadBeforeTheScriptFileIsOpened) {
  CdMachine cd;
  cd.make_sample_cd();
  SnapshotAtPause stopper(1);  // stops at the first directory
  std::string notice, field;
  std::uint8_t notice_attr = 0;
  bool script_existed = true;
  int beeps = 0;
  stopper.at_pause = [&] {
    notice = stopper.text(23, 14, 36);
    notice_attr = stopper.attr(23, 14);
    field = stopper.text(6, 27, 16);
    script_existed = cd.tmp.exists("SCRIPTS/MYCD.BBS");
    beeps = stopper.beeps;
  };
  set_platform(&stopper);
  // The notice is 36 characters but 42 cells are blanked, so the mark goes on the 43rd, window
  // column 55. Reading 43 cells after the run shows both that the notice is gone and that the mark
  // is still there.
  cd.mark(21, 13 + 42);
  EXPECT_THROW(cd.run(), Terminated);
  const std::string after = stopper.text(23, 14, 43);
  const std::uint8_t after_attr = stopper.attr(23, 14);
  set_platform(&cd.m);
  EXPECT_EQ(notice, "        CREATE file MYCD.BBS        ") << stopper.dump();
  EXPECT_EQ(notice_attr, CdMachine::notice_attr());
  EXPECT_EQ(field, "SCRIPTS\\MYCD.BBS");
  EXPECT_FALSE(script_existed) << "the script file is opened after the pause";
  EXPECT_EQ(beeps, 1) << "the notice beeps";
  EXPECT_EQ(after, std::string(42, ' ') + "|") << "42 blanks take the notice away " << stopper.dump();
  EXPECT_EQ(after_attr, CdMachine::normal_attr());
}

// "AP" after the script name makes the third field of a directory line the path of its description
// file, taken from the home instead of the CD. GAMES has a FILES.BBS as well, and "Great game" in
// the output would mean that it had been read. UTILS, without a path, is passed over with no line
// in the log, while a path that does not open is logged.
TEST_F(ConversionRun, AlternateFormReadsTheNamedDescriptionFiles) {
  make_sample_cd();
  tmp.write("MYCD.DAT",
            "MYCD.BBS  AP\r\n"
            "GAMES  1  DESCR\\xxx1.yyy\r\n"
            "UTILS  2\r\n"  // no description file path: cannot be converted
            "EMPTY  3  DESCR\\xxx3.yyy\r\n");
  tmp.write("DESCR/xxx1.yyy", "GAME.ZIP  1  From the alternate file\r\n");
  ASSERT_EQ(run(), RunResult::finished);
  EXPECT_EQ(script(), "(TR_CDDIR)  1  D:\\GAMES\r\nGAME.ZIP  5  From the alternate file\r\n");
  EXPECT_EQ(log(), full_log("(TR_CDDIR)  1  D:\\GAMES\r\n"
                            " ERROR File DESCR\\xxx3.yyy doesn't exist skip directory \r\n"));
}

// The same third field without "AP" in the header: the directory's own FILES.BBS is read.
TEST_F(ConversionRun, PlainFormIgnoresAThirdField) {
  make_sample_cd();
  tmp.write("MYCD.DAT", "MYCD.BBS\r\nGAMES  1  DESCR\\xxx1.yyy\r\n");
  tmp.write("DESCR/xxx1.yyy", "GAME.ZIP  1  From the alternate file\r\n");
  ASSERT_EQ(run(), RunResult::finished);
  EXPECT_EQ(script(),
            "(TR_CDDIR)  1  D:\\GAMES\r\nGAME.ZIP  5  Great game\r\nTOOL.ARJ  7  Date stamped tool\r\n"
            "NOTE.TXT  4  \r\n");
}

// Blank lines and names without a number leave no trace in the log, unlike a missing description
// file. The only output comes from the last line, the one with a number.
TEST_F(ConversionRun, DirectoryLinesWithoutNumberAreSkipped) {
  make_sample_cd();
  tmp.write("MYCD.DAT", "MYCD.BBS\r\n\r\nGAMES\r\n   \r\nEMPTY  \r\nEMPTY  3\r\n");
  ASSERT_EQ(run(), RunResult::finished);
  EXPECT_EQ(script(), "(TR_CDDIR)  3  D:\\EMPTY\r\n");
  EXPECT_EQ(log(), full_log("(TR_CDDIR)  3  D:\\EMPTY\r\n"));
}

// ---- the four main files failing to open

struct OpenFailure {
  const char* name;
  // Must run after the CdMachine is built, whose constructor would reset the log folder, and
  // before the run.
  std::function<void()> arrange;
  std::string message;    // on the message line when the prompt opens
  std::string abort_log;  // log after Abort ("-" when no log file may exist)
  std::string continue_log;
  bool continue_converts;  // after Continue the script file is written
};

// A run opens the log first, then the list, the directory file and the script file, hence the open
// numbers 2, 3 and 4; a new open among them would shift these. The log's own failure comes from a
// folder that does not exist. An empty abort log for the list means that the log file was created
// but nothing had been written to it.
std::vector<OpenFailure> open_failures() {
  const std::string abort_dat = log_head + format_abort_tail(CalendarTime{1996, 3, 7, 9, 5, 2}, ".\\MYCD.DAT");
  // The directory file line is present here because MYCD.DAT was opened before the script file
  // failed. Neither aborted log has a script file line.
  const std::string abort_script = log_head + log_dat_line +
                                   format_abort_tail(CalendarTime{1996, 3, 7, 9, 5, 2}, "SCRIPTS\\MYCD.BBS");
  // Differs from log_body_head in having no script file line, since no script file was opened.
  const std::string nothing_converted_head = "Start conversion : 09:05:02\r\n\r\nE R R O R S\r\n-----------\r\n";
  return {
      {"log", [] { set_slot(dir_settings.log_dir, "NOLOGS"); },
       "ERROR  could not create file NOLOGS\\MYCD.LOG", "-", "-", true},
      {"list", [] { dos::inject_faults(dos::Faults{.fail_open_at = 2}); },
       "ERROR  could not create file SCRIPTS\\MYCD.ALL", "", full_log(sample_errors), true},
      {"directory file", [] { dos::inject_faults(dos::Faults{.fail_open_at = 3}); },
       " ERROR could not open file .\\MYCD.DAT ", abort_dat,
       log_head + nothing_converted_head + "ERROR could not open file .\\MYCD.DAT\r\n" + log_stop, false},
      {"script file", [] { dos::inject_faults(dos::Faults{.fail_open_at = 4}); },
       " ERROR could not create file SCRIPTS\\MYCD.BBS ", abort_script,
       log_head + log_dat_line + nothing_converted_head + "ERROR could not open file SCRIPTS\\MYCD.BBS\r\n" +
           log_stop,
       false},
  };
}

TEST(ConversionRunOpen, FailedOpenThenAbort) {
  for (const OpenFailure& f : open_failures()) {
    SCOPED_TRACE(f.name);
    CdMachine c;
    auto& m = c.m;
    c.make_sample_cd();
    f.arrange();
    // Abort is the second choice of the prompt, so Down and then Enter picks it; Enter alone picks
    // Continue.
    m.push_keys({keys::down, keys::enter});
    const int beeps_before = m.beeps;
    ASSERT_EQ(c.run(), RunResult::aborted) << m.dump();
    EXPECT_EQ(m.keys_left(), 0u);
    EXPECT_EQ(c.message().substr(0, f.message.size()), f.message) << m.dump();
    EXPECT_EQ(c.attr_at(21, 13), CdMachine::warning_attr());
    EXPECT_EQ(m.beeps - beeps_before, 2) << "the error (or CREATE notice) and the prompt";
    EXPECT_FALSE(c.tmp.exists("SCRIPTS/MYCD.BBS"));
    // The log is the first file opened, so aborting there also means that no list was created.
    if (f.abort_log == "-") {
      EXPECT_FALSE(c.tmp.exists("NOLOGS/MYCD.LOG"));
      EXPECT_FALSE(c.tmp.exists("SCRIPTS/MYCD.ALL"));
    } else {
      EXPECT_EQ(c.log(), f.abort_log);
    }
  }
}

TEST(ConversionRunOpen, FailedOpenThenContinueOrNoChoice) {
  // Esc closes the prompt without a choice, and the run then goes on as it does after Continue.
  for (const Key key : {keys::enter, keys::esc}) {
    for (const OpenFailure& f : open_failures()) {
      SCOPED_TRACE(std::string(f.name) + (key == keys::esc ? " / Esc" : " / Continue"));
      CdMachine c;
      auto& m = c.m;
      c.make_sample_cd();
      f.arrange();
      m.push_key(key);
      // `finished` says only that the user did not abort. It is returned even when the directory
      // file or the script file did not open and nothing was converted, so the message line has to
      // tell the two apart.
      ASSERT_EQ(c.run(), RunResult::finished) << m.dump();
      EXPECT_EQ(m.keys_left(), 0u);
      if (f.continue_converts) {
        EXPECT_EQ(c.script(), sample_script);
        EXPECT_EQ(c.message(), CdMachine::padded(" Conversion successful finished ", 65)) << m.dump();
      } else {
        EXPECT_FALSE(c.tmp.exists("SCRIPTS/MYCD.BBS"));
        // Nothing was converted: the run says why instead of reporting success.
        EXPECT_EQ(c.message(), CdMachine::padded(f.message, 65)) << m.dump();
        EXPECT_EQ(c.attr_at(21, 13), CdMachine::warning_attr());
      }
      if (f.continue_log == "-") {
        EXPECT_FALSE(c.tmp.exists("NOLOGS/MYCD.LOG"));
      } else {
        EXPECT_EQ(c.log(), f.continue_log);
      }
      if (std::string(f.name) == "list") {
        EXPECT_FALSE(c.tmp.exists("SCRIPTS/MYCD.ALL"));
      }
      if (std::string(f.name) == "log") {
        EXPECT_EQ(c.list(), sample_list);
      }
    }
  }
}

TEST(ConversionRunOpen, OnlyContinueErasesTheError) {
  const std::string error = "ERROR  could not create file NOLOGS\\MYCD.LOG";
  const std::string notice = "        CREATE file MYCD.BBS        ";
  struct Case {
    Key key;
    std::string rest;  // what follows the CREATE notice on the message line
    bool warning_field;  // the script file path is written in the error's colours
  };
  // The error is 44 characters and the CREATE notice 36, so the notice covers all but the last 8.
  // After Continue those cells are blank; after Esc they still read "MYCD.LOG", and the error's
  // colours stay in force for the script file path.
  const Case cases[] = {
      {keys::enter, std::string(error.size() - notice.size(), ' '), false},
      {keys::esc, error.substr(notice.size()), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key == keys::esc ? "Esc" : "Continue");
    CdMachine cd;
    cd.make_sample_cd();
    set_slot(dir_settings.log_dir, "NOLOGS");
    SnapshotAtPause stopper(0);  // never stops
    std::string rest;
    std::uint8_t field_attr = 0;
    stopper.at_pause = [&] {
      rest = stopper.text(23, 14 + static_cast<int>(notice.size()), static_cast<int>(c.rest.size()));
      field_attr = stopper.attr(6, 27);
    };
    // The key goes to the stopper because the run reads its keys from the current platform.
    stopper.push_key(c.key);
    set_platform(&stopper);
    EXPECT_EQ(cd.run(), RunResult::finished);
    set_platform(&cd.m);
    EXPECT_EQ(rest, c.rest) << stopper.dump();
    EXPECT_EQ(field_attr, c.warning_field ? CdMachine::warning_attr() : CdMachine::normal_attr());
  }
}

TEST_F(ConversionRun, PromptIsPutBackWhenItCloses) {
  make_sample_cd();
  set_slot(dir_settings.log_dir, "NOLOGS");
  m.push_key(keys::enter);
  ASSERT_EQ(run(), RunResult::finished);
  // The prompt's frame at window row 3, column 64 was put back.
  EXPECT_EQ(at(3, 64, 10), std::string(10, ' ')) << m.dump();
}

TEST_F(ConversionRun, UnsafeScriptNamesAreRefused) {
  struct Case {
    std::string header;
    std::string name;  // as the header gives it
  };
  // A name with a path separator or a drive, "." or "..", and an empty name are all refused. A
  // header that starts with a blank counts as an empty name, because the name ends at the first
  // blank.
  const Case cases[] = {
      {"..\\EVIL.BBS\r\n", "..\\EVIL.BBS"}, {"../EVIL.BBS\r\n", "../EVIL.BBS"},
      {"SUB\\EVIL.BBS\r\n", "SUB\\EVIL.BBS"}, {"C:EVIL.BBS\r\n", "C:EVIL.BBS"},
      {"..\r\n", ".."},                       {".\r\n", "."},
      {"\r\n", ""},                           {" EVIL.BBS\r\n", ""},
      {"", ""},  // an empty directory file has no header at all
  };
  // SUB exists, so SUB\EVIL.BBS is turned down for its name and not for want of a folder.
  fs::create_directories(tmp.path / "SCRIPTS" / "SUB");
  cd("GAMES/FILES.BBS", "GAME.ZIP  1  x\r\n");
  cd("GAMES/GAME.ZIP", "1");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.header));
    tmp.write("MYCD.DAT", c.header.empty() ? "" : c.header + "GAMES  1\r\n");
    // The prompt's selection is global and outlives a pass. It goes back to the first choice so
    // that Down and Enter reach Abort every time.
    menu_selection = 0;
    m.push_keys({keys::down, keys::enter});
    ASSERT_EQ(run(), RunResult::aborted) << m.dump();
    const std::string shown = " ERROR could not create file SCRIPTS\\" + c.name + " ";
    EXPECT_EQ(message().substr(0, shown.size()), shown) << m.dump();
    // The whole home is searched, not just SCRIPTS, because "..\EVIL.BBS" would land one level
    // above it.
    for (const auto& entry : fs::recursive_directory_iterator(tmp.path))
      EXPECT_NE(entry.path().filename(), "EVIL.BBS") << entry.path();
    EXPECT_FALSE(tmp.exists("SCRIPTS/MYCD.BBS"));
    // The log says "open" where the message line says "create".
    EXPECT_TRUE(log().ends_with("ERROR could not open file SCRIPTS\\" + c.name + "\r\n" + std::string(log_footer)))
        << log();
  }
}

// ---- writes, closes and reads that fail

struct IoFailure {
  const char* name;
  // The counters run over all files together: write 2 falls in the log, 11 in the script file and
  // 12 in the list. One more write earlier in a run moves the later numbers.
  dos::Faults faults;
  std::string message;
  std::string logged;  // a line the log must hold ("" when the log itself failed)
};

TEST(ConversionRunIo, IoFailuresNeverEndInSuccess) {
  const IoFailure cases[] = {
      // The script file and the list go out a block at a time: the sample's
      // whole conversion is one block each, written as the run ends.
      {"script block write", dos::Faults{.fail_write_at = 11}, " ERROR could not write file SCRIPTS\\MYCD.BBS ",
       " ERROR could not write file SCRIPTS\\MYCD.BBS \r\n"},
      {"list block write", dos::Faults{.fail_write_at = 12}, " ERROR could not write file SCRIPTS\\MYCD.ALL ",
       " ERROR could not write file SCRIPTS\\MYCD.ALL \r\n"},
      {"log write", dos::Faults{.fail_write_at = 2}, " ERROR could not write file LOGS\\MYCD.LOG ", ""},
      // A full disk that shows only when the last buffered bytes go out.
      {"script's last flush", dos::Faults{.fail_close_at = 1}, " ERROR could not write file SCRIPTS\\MYCD.BBS ",
       " ERROR could not write file SCRIPTS\\MYCD.BBS \r\n"},
      {"list's last flush", dos::Faults{.fail_close_at = 2}, " ERROR could not write file SCRIPTS\\MYCD.ALL ",
       " ERROR could not write file SCRIPTS\\MYCD.ALL \r\n"},
      {"disc full", dos::Faults{.write_limit = 40}, " ERROR could not write file LOGS\\MYCD.LOG ", ""},
      {"directory file read", dos::Faults{.fail_read_at = 2}, " ERROR could not read file .\\MYCD.DAT ",
       " ERROR could not read file .\\MYCD.DAT \r\n"},
      {"description file read", dos::Faults{.fail_read_at = 4},
       " ERROR could not read file D:\\GAMES\\FILES.BBS ", " ERROR could not read file D:\\GAMES\\FILES.BBS \r\n"},
  };
  for (const IoFailure& c : cases) {
    SCOPED_TRACE(c.name);
    CdMachine cd;
    cd.make_sample_cd();
    // Injected after the sample is written and right before the run, so that the numbers count the
    // run's own operations.
    dos::inject_faults(c.faults);
    ASSERT_EQ(cd.run(), RunResult::finished) << cd.m.dump();
    dos::clear_faults();
    // The whole field is compared, so a success notice drawn over the error, or remains of another
    // message, would show.
    EXPECT_EQ(cd.message(), CdMachine::padded(c.message, 65)) << cd.m.dump();
    EXPECT_EQ(cd.attr_at(21, 13), CdMachine::warning_attr());
    if (!c.logged.empty()) {
      EXPECT_NE(cd.log().find(c.logged), std::string::npos) << cd.log();
      // A failed script file, list or read still leaves a log that is complete down to its footer.
      EXPECT_TRUE(cd.log().ends_with(log_footer)) << cd.log();
    }
  }
}

// ---- a run that does not finish appends nothing

// What earlier runs left in the script file and the list.
const std::string earlier_script = "(TR_CDDIR)  1  D:\\OLD\r\nOLD.ZIP  1  earlier run\r\n";
const std::string earlier_list = "1  |OLD.ZIP      1       earlier run\r\n";
// Stands behind the run's errors, right before the stop line, when the script file and the list
// were put back to their older bytes.
const std::string not_appended = "ERROR conversion not appended\r\n";

// The memory machine with a termination signal at its Nth poll.
struct SignalAtPoll : MemoryPlatform {
  int polls_left = 0;
  void poll() override {
    // The guard makes 0 mean no signal and keeps polls after the throw from raising a second one,
    // so the run can put its files back undisturbed.
    if (polls_left > 0 && --polls_left == 0) throw Terminated{15};
  }
};

TEST(ConversionRunUnfinished, FailedOrInterruptedRunLeavesScriptAndListAsTheyWere) {
  struct Case {
    const char* name;
    dos::Faults faults;
    int signal_at_poll;   // 0: no signal
    std::string errors;   // the log between its errors heading and the rollback line
  };
  const std::string script_error = " ERROR could not write file SCRIPTS\\MYCD.BBS \r\n";
  const std::string list_error = " ERROR could not write file SCRIPTS\\MYCD.ALL \r\n";
  const std::string games = "(TR_CDDIR)  1  D:\\GAMES\r\n";
  // The signal at the third poll comes after the GAMES heading and before MISSING.ZIP is looked
  // up, so only the heading is in the log. After the unreadable description file the run goes on
  // through UTILS and EMPTY, and appends nothing in the end.
  const Case cases[] = {
      // The sample's conversion goes out as one block of each file, as the
      // run ends.
      {"script block write", dos::Faults{.fail_write_at = 11}, 0, sample_errors + script_error},
      {"list block write", dos::Faults{.fail_write_at = 12}, 0, sample_errors + list_error},
      // A full disk that shows only when the last buffered bytes go out.
      {"script's last flush", dos::Faults{.fail_close_at = 1}, 0, sample_errors + script_error},
      {"list's last flush", dos::Faults{.fail_close_at = 2}, 0, sample_errors + list_error},
      {"termination signal", dos::Faults{}, 3, games},
      // A description file that cannot be read leaves the conversion short of
      // whole as well.
      {"description file read", dos::Faults{.fail_read_at = 4}, 0, games +
           " ERROR could not read file D:\\GAMES\\FILES.BBS \r\n"
           " ERROR File D:\\UTILS\\FILES.BBS doesn't exist skip directory \r\n"
           "(TR_CDDIR)  3  D:\\EMPTY\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CdMachine cd;
    SignalAtPoll machine;
    // This machine has its own clock, and the expected logs need the time that CdMachine set on
    // the other one.
    machine.clock_time = cd.m.clock_time;
    set_platform(&machine);
    cd.make_sample_cd();
    cd.tmp.write("SCRIPTS/MYCD.BBS", earlier_script);
    cd.tmp.write("SCRIPTS/MYCD.ALL", earlier_list);
    dos::inject_faults(c.faults);
    if (c.signal_at_poll != 0) {
      machine.polls_left = c.signal_at_poll;
      // The signal passes on to the caller, but only after the files are restored and the log has
      // its stop line and footer, as the checks below show.
      EXPECT_THROW(cd.run(), Terminated);
    } else {
      EXPECT_EQ(cd.run(), RunResult::finished);
    }
    dos::clear_faults();
    set_platform(&cd.m);
    EXPECT_EQ(cd.script(), earlier_script);
    EXPECT_EQ(cd.list(), earlier_list);
    EXPECT_EQ(cd.log(), full_log(c.errors + not_appended));
  }
}

// The memory machine running `action` at its Nth poll.
struct ActionAtPoll : MemoryPlatform {
  int polls_left = 0;
  std::function<void()> action;
  void poll() override {
    // `action` has to be set whenever polls_left is above 0, since calling an empty std::function
    // throws.
    if (polls_left > 0 && --polls_left == 0) action();
  }
};

// A folder removed while the run writes into it takes the files with it:
// that is a failed write, never a success with no files.
TEST(ConversionRunUnfinished, FolderRemovedDuringTheRunIsAFailedWrite) {
  for (const char* folder : {"SCRIPTS", "LOGS"}) {
    SCOPED_TRACE(folder);
    CdMachine cd;
    ActionAtPoll machine;
    machine.clock_time = cd.m.clock_time;
    machine.polls_left = 3;
    // The third poll falls inside GAMES, with the files already open. On POSIX systems writes to
    // an open file go on succeeding after its name is removed, so the run cannot rely on a write
    // error to notice the loss.
    machine.action = [&] { fs::remove_all(cd.tmp.path / folder); };
    set_platform(&machine);
    cd.make_sample_cd();
    EXPECT_EQ(cd.run(), RunResult::finished);
    set_platform(&cd.m);
    // With SCRIPTS gone both the script file and the list are lost; the script file is the one
    // named.
    const std::string file = std::string(folder) == "LOGS" ? "LOGS\\MYCD.LOG" : "SCRIPTS\\MYCD.BBS";
    // The message line, drawn on this machine: window row 21 from column 13.
    EXPECT_EQ(machine.text(23, 14, 65), CdMachine::padded(" ERROR could not write file " + file + " ", 65))
        << machine.dump();
  }
}

// The log fails, before its tail or in it (the disc fills up with the stop
// line): the run fails, so nothing of it stays appended.
TEST(ConversionRunUnfinished, FailedLogWriteStillAppendsNothing) {
  // The size of an undisturbed run sets the limit below. Ten bytes less leaves room for the script
  // file and the list and runs out in the log's tail, whose footer alone has 76 characters.
  std::size_t whole_run_bytes = 0;
  {
    CdMachine cd;
    cd.make_sample_cd();
    ASSERT_EQ(cd.run(), RunResult::finished);
    whole_run_bytes = cd.script().size() + cd.list().size() + cd.log().size();
  }
  const struct {
    const char* name;
    dos::Faults faults;
  } cases[] = {
      {"log's last flush before its tail", dos::Faults{.fail_close_at = 3}},
      {"log's tail", dos::Faults{.fail_close_at = 4}},
      {"disc full in the log's tail", dos::Faults{.write_limit = static_cast<long>(whole_run_bytes) - 10}},
  };
  // The log's closes, 3 and 4, come after those of the script file and the list. Both are
  // therefore already written out when the log fails, and still have to be taken back.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CdMachine cd;
    cd.make_sample_cd();
    cd.tmp.write("SCRIPTS/MYCD.BBS", earlier_script);
    dos::inject_faults(c.faults);
    EXPECT_EQ(cd.run(), RunResult::finished);
    dos::clear_faults();
    EXPECT_EQ(cd.script(), earlier_script);
    // There was no list before this run, so restoring it leaves nothing in it.
    EXPECT_EQ(cd.list(), "");
    EXPECT_EQ(cd.message(), CdMachine::padded(" ERROR could not write file LOGS\\MYCD.LOG ", 65)) << cd.m.dump();
  }
}

TEST_F(ConversionRun, LongPathInAWriteErrorIsCutToTheMessageLine) {
  const std::string dir(30, 'S');
  fs::create_directories(tmp.path / dir);
  set_slot(dir_settings.script_dir, dir);
  make_sample_cd();
  dos::inject_faults(dos::Faults{.fail_write_at = 11});
  mark(21, 78);
  ASSERT_EQ(run(), RunResult::finished);
  dos::clear_faults();
  // In full the message would be 28 + 30 + 9 + 1 = 68 characters. The dots take 3 cells, so the
  // path loses its first 6 to fit into 65: 28 + 3 + 24 + 9 + 1. The end of the path is kept
  // because it names the file.
  const std::string expected = " ERROR could not write file ..." + (std::string(24, 'S') + "\\MYCD.BBS") + " ";
  ASSERT_EQ(expected.size(), 65u);
  EXPECT_EQ(message(), expected) << m.dump();
  EXPECT_EQ(at(21, 78, 1), "|") << "the message stops short of the border";
  // Only the message line is cut; the log has the whole path.
  EXPECT_NE(log().find(" ERROR could not write file " + dir + "\\MYCD.BBS \r\n"), std::string::npos);
}

// ---- hostile input

TEST_F(ConversionRun, DataFilesThatAreNoPlainFileInTheDirectoryAreMissing) {
  tmp.write("MYCD.DAT", "MYCD.BBS\r\nGAMES  1\r\n");
  cd("GAMES/FILES.BBS",
     "PIPE.ZIP  1  a fifo\r\n"
     "SUBDIR  1  a directory\r\n"
     "..\\SEC.TXT  1  outside\r\n"
     "C:SECRET.TXT  1  another drive\r\n"
     "SUB/IN.TXT  1  below\r\n"
     "GAME.ZIP  1  ok\r\n");
  // SEC.TXT and SUB/IN.TXT really exist where their entries point, so they are reported missing
  // because of the path in the name and not because nothing is there.
  cd("SEC.TXT", "secret");
  cd("GAMES/SUB/IN.TXT", "inner");
  cd("GAMES/SUBDIR/X", "x");
  cd("GAMES/GAME.ZIP", "12");
  // Opening a fifo for reading normally waits for a writer. None ever comes here, so a run that
  // simply opened the entry would hang.
  ASSERT_EQ(::mkfifo((tmp.path / "drives/D/GAMES/PIPE.ZIP").c_str(), 0600), 0);
  ASSERT_EQ(run(), RunResult::finished) << m.dump();
  EXPECT_EQ(script(), "(TR_CDDIR)  1  D:\\GAMES\r\nGAME.ZIP  2  ok\r\n");
  EXPECT_EQ(log(), full_log("(TR_CDDIR)  1  D:\\GAMES\r\n"
                            " ERROR File PIPE.ZIP doesn't exist on CD, skip file \r\n"
                            " ERROR File SUBDIR doesn't exist on CD, skip file \r\n"
                            " ERROR File ..\\SEC.TXT doesn't exist on CD, skip file \r\n"
                            " ERROR File C:SECRET.TXT doesn't exist on CD, skip file \r\n"
                            " ERROR File SUB/IN.TXT doesn't exist on CD, skip file \r\n"));
}

TEST_F(ConversionRun, GarbageNulBytesAndEndlessLines) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(1995);
  std::string garbage;
  for (int i = 0; i < 20000; ++i) garbage += static_cast<char>(random() & 0xFF);

  std::string dat = "MYCD.BBS\r\nGAMES  1\r\n";
  dat += std::string(100000, 'x') + "\r\n";
  // The length is given because the literal holds a NUL, at which a plain conversion to
  // std::string would stop: 5 + 1 + 2 + 1 + 2 = 11 bytes. The 24 of the GAME.ZIP line below is
  // counted the same way.
  dat += std::string("EMPTY\0  9\r\n", 11);
  dat += garbage;
  dat += "\r\nGAMES  2";  // last line without line end
  tmp.write("MYCD.DAT", dat);

  std::string bbs = std::string("GAME.ZIP  1  ok\0hidden\r\n", 24);
  bbs += std::string(100000, 'y');
  bbs += "\r\n" + garbage + "\r\n";
  bbs += "GAME.ZIP  2  last without line end";
  cd("GAMES/FILES.BBS", bbs);
  cd("GAMES/GAME.ZIP", "12345");
  // EMPTY has a usable description file, so reading past the NUL to the 9 would put a heading for
  // EMPTY into the script file.
  cd("EMPTY/FILES.BBS", "EMPTY.ZIP  1  never read\r\n");

  ASSERT_EQ(run(), RunResult::finished) << m.dump();
  const std::string out = script();
  EXPECT_TRUE(out.starts_with("(TR_CDDIR)  1  D:\\GAMES\r\nGAME.ZIP  5  ok\r\n")) << out.substr(0, 200);
  EXPECT_TRUE(out.ends_with("GAME.ZIP  5  last without line end\r\n"))
      << out.substr(out.size() > 200 ? out.size() - 200 : 0);
  EXPECT_NE(out.find("(TR_CDDIR)  2  D:\\GAMES\r\nGAME.ZIP  5  ok\r\n"), std::string::npos)
      << "the last directory line has no line end";
  EXPECT_EQ(out.find('\0'), std::string::npos);
  EXPECT_EQ(out.find("EMPTY"), std::string::npos) << "a NUL ends the directory line";
  // Every line of the script file ends in CR LF and stays within its limits.
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string_view line(out.data() + start, end - start);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string_view::npos);
    if (!line.starts_with("(TR_CDDIR)")) {
      // Name, length and description with two blanks between them: 12 + 2 + 10 + 2 + 97 = 123
      // characters at most. Headings are exempt because they carry a directory path.
      EXPECT_LE(line.size(), 12u + 2 + 10 + 2 + 97);
    }
    start = end + 2;
  }
  EXPECT_TRUE(log().ends_with(log_footer));
  EXPECT_EQ(message(), padded(" Conversion successful finished ", 65)) << m.dump();
}

TEST_F(ConversionRun, TenThousandDirectoriesWithLongNumbers) {
  std::string dat = "MYCD.BBS\r\n";
  for (int n = 1; n <= 10000; ++n) dat += "GAMES  " + std::to_string(n) + "\r\n";
  tmp.write("MYCD.DAT", dat);
  cd("GAMES/FILES.BBS", "GAME.ZIP  1  x\r\n");
  cd("GAMES/GAME.ZIP", "12345");
  ASSERT_EQ(run(), RunResult::finished) << m.dump();
  const std::string out = script();
  // Each of the 10000 directories gives one heading and one entry.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 20000);
  EXPECT_TRUE(out.ends_with("(TR_CDDIR)  10000  D:\\GAMES\r\nGAME.ZIP  5  x\r\n"));
  const std::string all = list();
  // The number field is 3 wide: 999 just fills it, and 1000 pushes the bar one column to the right
  // instead of losing a digit.
  EXPECT_NE(all.find("999|GAME.ZIP     5       x\r\n1000|GAME.ZIP     5       x\r\n"), std::string::npos);
  EXPECT_TRUE(all.ends_with("10000|GAME.ZIP     5       x\r\n"));
  EXPECT_EQ(at(7, 26, 42), padded("(TR_CDDIR)  10000", 42)) << m.dump();
}

TEST_F(ConversionRun, LongDirectoryPathShowsItsFirst75Characters) {
  std::string rel;
  // Eight names of 9 characters and 7 separators make 79, and "D:\" brings the path to 82, 7 more
  // than the field shows.
  for (int i = 0; i < 8; ++i) rel += (i ? "\\" : "") + std::string(9, static_cast<char>('A' + i));
  std::string host = rel;
  std::replace(host.begin(), host.end(), '\\', '/');
  tmp.write("MYCD.DAT", "MYCD.BBS\r\n" + rel + "  1\r\n");
  cd(host + "/FILES.BBS", "GAME.ZIP  1  x\r\n");
  cd(host + "/GAME.ZIP", "1");
  // The field starts at column 3 and is 75 wide, so column 78 is the first cell that must stay
  // untouched.
  mark(8, 78);
  ASSERT_EQ(run(), RunResult::finished) << m.dump();
  const std::string path = "D:\\" + rel;
  ASSERT_GT(path.size(), 75u);
  EXPECT_EQ(at(8, 3, 75), path.substr(0, 75)) << m.dump();
  EXPECT_EQ(at(8, 78, 1), "|");
  // The cut applies to the screen only: the script file has the full path.
  EXPECT_EQ(script(), "(TR_CDDIR)  1  " + path + "\r\nGAME.ZIP  1  x\r\n");
}

}  // namespace
}  // namespace vlm
