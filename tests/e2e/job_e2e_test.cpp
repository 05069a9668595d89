// A whole job in the real program, by keys alone: scan a disc as MYCD and
// as CD2, give CD2 alternate descriptions, convert both, hand the log to
// the editor. Every file the job writes is checked byte for byte.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "e2e/job_program.h"
#include "support/test_machine.h"
#include "support/tmux_session.h"

namespace vlm::test {
namespace {

// Drives the real velmora binary in tmux through whole jobs and compares its screens and written
// files with exact text. The tests that run it make a TempDir home, start the program there, and
// wait for a known text before sending the next keys, since early keys would reach the wrong
// screen. Logs pass through mask_log first, so expected_log has # where the date and times stood
// and takes the lines of the error section from its caller. Another test runs the demo home script
// alone and reads the settings it leaves.
std::string expected_log(const std::string& cd, const std::string& errors) {
  return "\r\nC O N V E R T E R  L O G\r\n"
         "Date             : #\r\n"
         "Directory File   : .\\" + cd + ".DAT\r\n"
         "Script File      : .\\" + cd + ".BBS\r\n"
         "Start conversion : #\r\n"
         "\r\nE R R O R S\r\n-----------\r\n" +
         errors +
         "\r\nStop conversion  : #\r\n" + std::string(28, '-') + " HALDRON BBS " + std::string(35, '-');
}

TEST(JobEndToEnd, ScanAlternateConvertAndViewTheLog) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
  TempDir home;
  write_fixture(home);
  Program p(home);
  ASSERT_TRUE(p.main_screen()) << p.t.capture();

  ASSERT_TRUE(p.scan("mycd")) << p.t.capture();
  ASSERT_TRUE(p.scan("cd2")) << p.t.capture();

  // No CD name is typed here: the screen works on CD2, the last one scanned, so the order of the
  // two scans above matters.
  ASSERT_TRUE(p.open_conversion(1, "A L T E R N A T E")) << p.t.capture();
  p.t.send_text("alt");
  p.t.send_keys({"Enter"});
  ASSERT_TRUE(p.t.wait_for("Append Description")) << p.t.capture();
  p.t.send_keys({"Enter"});
  ASSERT_TRUE(p.t.wait_for("CD2.BBS  AP")) << p.t.capture();
  ASSERT_TRUE(p.quit(3)) << p.t.capture();

  // The converter opens on CD2, the name typed last.
  ASSERT_TRUE(p.open_conversion(3, "C O N V E R T E R")) << p.t.capture();
  ASSERT_TRUE(p.t.wait_for("Start Conversion")) << p.t.capture();
  EXPECT_EQ(p.t.text_at(5, 27, 4), "CD2 ") << p.t.capture();
  p.t.send_keys({"Enter"});
  ASSERT_TRUE(p.t.wait_for("Conversion successful finished")) << p.t.capture();
  // The name typed after Change CD-ROM replaces CD2, and Up brings the highlight back to Start
  // Conversion before the last Enter.
  p.t.send_keys({"Down", "Enter"});  // Change CD-ROM
  p.t.send_text("mycd");
  p.t.send_keys({"Enter", "Up", "Enter"});
  // The finish text was already on the screen for CD2, so waiting for it alone could succeed
  // before MYCD has run. The new script's name is awaited first.
  ASSERT_TRUE(p.t.wait_for("CREATE file MYCD.BBS")) << p.t.capture();
  ASSERT_TRUE(p.t.wait_for("Conversion successful finished")) << p.t.capture();
  ASSERT_TRUE(p.quit(4)) << p.t.capture();

  // View Logfile hands the log of the current CD to the editor.
  p.t.send_keys({"Enter"});
  ASSERT_TRUE(p.t.wait_for("View Logfile")) << p.t.capture();
  p.t.send_keys({"Down", "Down", "Down", "Down", "Enter"});
  // The stub editor appends its arguments to edargs.txt in its current directory, here the home.
  // The wait ignores the screen text and polls for that file, which proves that the editor really
  // ran.
  ASSERT_TRUE(p.t.wait_for([&](const std::string&) { return home.exists("edargs.txt"); }))
      << p.t.capture();
  ASSERT_TRUE(p.main_screen()) << p.t.capture();
  // A missed Exit menu gives nullopt, which does not equal 0, so this check also fails when the
  // program could not be left.
  EXPECT_EQ(p.return_to_dos(), 0) << p.t.capture();
  EXPECT_EQ(p.t.sanitizer_reports(), "");

  EXPECT_EQ(home.read("edargs.txt"), home.path.string() + "/MYCD.LOG\n");

  EXPECT_EQ(home.read("MYCD.DAT"), "MYCD.BBS\r\nGAMES  1\r\nGAMES\\ARCADE  2\r\nTEXTS\\MANUALS  3\r\n");
  // Each directory line gains an alternate file named by its number, so directory 2 gets xxx2.yyy.
  // Directory 3 gets its name too although the fixture has no xxx3.yyy; that shows up later, in
  // the conversion.
  EXPECT_EQ(home.read("CD2.DAT"),
            "CD2.BBS  AP\r\n"
            "GAMES  1  ALT\\xxx1.yyy\r\n"
            "GAMES\\ARCADE  2  ALT\\xxx2.yyy\r\n"
            "TEXTS\\MANUALS  3  ALT\\xxx3.yyy\r\n");
  EXPECT_FALSE(home.exists("CD2.TMP"));

  // The lengths come from the disc, not from the lists: ASTEROID.ZIP is listed with 2048 but holds
  // the nine bytes of "asteroids". PACMAN.ZIP is found although the disc has it in lower case.
  // MISSING.ZIP and the second description line of CHESS.ZIP are left out.
  EXPECT_EQ(home.read("MYCD.BBS"),
            "(TR_CDDIR)  1  D:\\GAMES\r\n"
            "ASTEROID.ZIP  9  Asteroid shooter\r\n"
            "CHESS.ZIP  5  Chess game\r\n"
            "PACMAN.ZIP  3  Maze game\r\n"
            "(TR_CDDIR)  2  D:\\GAMES\\ARCADE\r\n"
            "PINBALL.ZIP  7  12-31-95  Pinball\r\n"
            "(TR_CDDIR)  3  D:\\TEXTS\\MANUALS\r\n"
            "GUIDE.TXT  11  Sysop guide\r\n");
  // The alternate files decide which entries appear, so CHESS.ZIP and PACMAN.ZIP are gone, while
  // the lengths are still the true ones, 9 and not the listed 1. Directory 3 has no header at all
  // because its alternate file is absent.
  EXPECT_EQ(home.read("CD2.BBS"),
            "(TR_CDDIR)  1  D:\\GAMES\r\n"
            "ASTEROID.ZIP  9  Alternate text\r\n"
            "(TR_CDDIR)  2  D:\\GAMES\\ARCADE\r\n"
            "PINBALL.ZIP  7  Other pinball\r\n");

  EXPECT_EQ(mask_log(home.read("MYCD.LOG")),
            expected_log("MYCD",
                         "(TR_CDDIR)  1  D:\\GAMES\r\n"
                         " ERROR File MISSING.ZIP doesn't exist on CD, skip file \r\n"
                         "(TR_CDDIR)  2  D:\\GAMES\\ARCADE\r\n"
                         "(TR_CDDIR)  3  D:\\TEXTS\\MANUALS\r\n"));
  // The error stands where the header of directory 3 would be, and the run still reaches its stop
  // line.
  EXPECT_EQ(mask_log(home.read("CD2.LOG")),
            expected_log("CD2",
                         "(TR_CDDIR)  1  D:\\GAMES\r\n"
                         "(TR_CDDIR)  2  D:\\GAMES\\ARCADE\r\n"
                         " ERROR File ALT\\xxx3.yyy doesn't exist skip directory \r\n"));

  // The columns have fixed widths: three for the directory number before the bar, twelve for the
  // name and a blank, then eight for the length, so 9 is followed by seven blanks.
  EXPECT_EQ(home.read("MYCD.ALL"),
            "1  |ASTEROID.ZIP 9       Asteroid shooter\r\n"
            "1  |CHESS.ZIP    5       Chess game\r\n"
            "1  |PACMAN.ZIP   3       Maze game\r\n"
            "2  |PINBALL.ZIP  7       12-31-95  Pinball\r\n"
            "3  |GUIDE.TXT    11      Sysop guide\r\n");
  EXPECT_EQ(home.read("CD2.ALL"),
            "1  |ASTEROID.ZIP 9       Alternate text\r\n"
            "2  |PINBALL.ZIP  7       Other pinball\r\n");
}

// Abort at the run's prompt leaves the converter straight for the main menu,
// which draws its working area and status line anew under the title line;
// nothing is converted and the converter opens as usual afterwards.
TEST(JobEndToEnd, AbortedRunReturnsToTheMainMenu) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
  TempDir home;
  write_fixture(home);
  // The log directory does not exist, so the log cannot be created.
  home.write("vlmdirs.ini", slot(".") + slot("D:") + slot(".") + slot("NOWHERE") +
                                slot("./edstub") + slot("FILES.BBS") + std::string(206, '\0'));
  // The directory file is written by hand, so the converter can start on MYCD without a scan.
  home.write("MYCD.DAT", "MYCD.BBS\r\nGAMES  1\r\n");
  Program p(home);
  ASSERT_TRUE(p.main_screen()) << p.t.capture();
  ASSERT_TRUE(p.open_conversion(3, "C O N V E R T E R")) << p.t.capture();
  p.t.send_text("mycd");
  p.t.send_keys({"Enter"});
  ASSERT_TRUE(p.t.wait_for("Start Conversion")) << p.t.capture();
  p.t.send_keys({"Enter"});
  ASSERT_TRUE(p.t.wait_for("Abort")) << p.t.capture();
  EXPECT_NE(p.t.capture().find("ERROR  could not create file NOWHERE\\MYCD.LOG"), std::string::npos)
      << p.t.capture();
  p.t.send_keys({"Down", "Enter"});
  ASSERT_TRUE(p.main_screen()) << p.t.capture();
  const std::string screen = p.t.capture();
  EXPECT_EQ(p.t.text_at(1, 12, 56), "T R O V A N E   S C R I P T  F I L E   C O N V E R T E R") << screen;
  EXPECT_EQ(p.t.text_at(6, 21, 39), " C D   D E S C R I P T I O N   F I L E ") << screen;
  EXPECT_EQ(p.t.text_at(25, 2, 7), " CD-ROM") << screen;
  // These texts belong to the converter's screen; one left over would mean that the main menu did
  // not redraw its whole working area.
  for (const char* gone : {"Date Stamps", "Filelength", "Message :", "Abort"}) {
    EXPECT_EQ(screen.find(gone), std::string::npos) << gone << "\n" << screen;
  }
  // The log is opened before the output files, so an abort at its prompt must leave neither of
  // them behind.
  EXPECT_FALSE(home.exists("MYCD.BBS"));
  EXPECT_FALSE(home.exists("MYCD.ALL"));

  // The converter opens again on the same CD with its menu.
  ASSERT_TRUE(p.open_conversion(3, "C O N V E R T E R")) << p.t.capture();
  ASSERT_TRUE(p.t.wait_for("Start Conversion")) << p.t.capture();
  EXPECT_EQ(p.t.text_at(5, 27, 4), "MYCD") << p.t.capture();
  ASSERT_TRUE(p.quit(4)) << p.t.capture();
  EXPECT_EQ(p.return_to_dos(), 0) << p.t.capture();
  EXPECT_EQ(p.t.sanitizer_reports(), "");
}

// The demo home's editor: the user's own, else a pager, never a guess at vi.
TEST(JobEndToEnd, DemoHomeTakesTheUsersEditor) {
  const std::string source = VELMORA_SOURCE_DIR;
  const bool has_less = std::system("command -v less >/dev/null 2>&1") == 0;
  const std::string pager = has_less ? "less" : "more";
  struct Case {
    const char* visual;
    const char* editor;
    std::string chosen;
  };
  // In order: VISUAL wins and keeps its arguments; an empty VISUAL gives way to EDITOR; a command
  // that is not installed with no EDITOR falls to the pager; and a command of 31 characters is
  // passed over, as a slot of 31 bytes holds 30 and the closing zero.
  const Case cases[] = {
      {"cat -n", "vi", "cat -n"},
      {"", "cat", "cat"},
      {"no-such-editor-here", "", pager},
      {"cat --a-command-of-31-character", "cat", "cat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.visual);
    TempDir home;
    const std::string command = std::string("VISUAL='") + c.visual + "' EDITOR='" + c.editor + "' sh '" + source +
                                "/demo/make-home.sh' '" + home.path.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The editor is the fifth slot of 31 bytes, so it starts at 4 * 31 = 124. Comparing the whole
    // slot also checks the zero padding.
    EXPECT_EQ(home.read("vlmdirs.ini").substr(124, 31), slot(c.chosen));
  }
}

// Started outside its home, velmora still hands the editor the home's
// files; an editor that fails leaves its words on the screen until a key.
TEST(JobEndToEnd, EditorHandOffsOpenTheHomesFilesFromAnyDirectory) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
  TempDir home;
  TempDir elsewhere;
  write_fixture(home);
  const ShortAlias alias(home.path);
  // The stub writes where the home is, whatever its current directory.
  home.write("edstub", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + home.path.string() + "/edargs.txt'\n");
  ::chmod((home.path / "edstub").c_str(), 0755);
  const std::string editor = alias.link.string() + "/edstub";
  // A longer path would not fit its slot with the closing zero, which is why the editor is named
  // through the alias and not through the home's own path.
  ASSERT_LE(editor.size(), 30u);
  home.write("vlmdirs.ini", slot(".") + slot("D:") + slot(".") + slot(".") + slot(editor) + slot("FILES.BBS") +
                                std::string(206, '\0'));
  TmuxSession t(VELMORA_BINARY, {{"VELMORA", home.path.string()}}, elsewhere.path);
  // A scan names the CD for the hand-offs.
  const auto scan_mycd = [](TmuxSession& s) {
    if (!s.wait_for("V E R S I O N")) return false;
    s.send_keys({"Enter"});
    if (!s.wait_for("View Logfile")) return false;
    s.send_keys({"Enter"});
    if (!s.wait_for("D I R E C T O R Y  S C A N N E R")) return false;
    s.send_text("mycd");
    s.send_keys({"Enter"});
    if (!s.wait_for("Start Dir-Scan")) return false;
    s.send_keys({"Enter"});
    if (!s.wait_for("Scanning successful finished")) return false;
    s.send_keys({"Down", "Down", "Down", "Enter"});
    return s.wait_for("V E R S I O N");
  };
  ASSERT_TRUE(scan_mycd(t)) << t.capture();
  // The number is how often Down is pressed in the pull-down, so 2 is its third entry and 4 its
  // fifth.
  for (int entry : {2, 4}) {  // Edit Directory File, View Logfile
    t.send_keys({"Enter"});
    ASSERT_TRUE(t.wait_for("View Logfile")) << t.capture();
    for (int i = 0; i < entry; ++i) t.send_keys({"Down"});
    t.send_keys({"Enter"});
    ASSERT_TRUE(t.wait_for("V E R S I O N")) << t.capture();
  }
  // The first hand-off has already created edargs.txt, so its existence proves nothing about the
  // second; the wait looks for the log's name in it.
  ASSERT_TRUE(t.wait_for([&](const std::string&) {
    return home.read("edargs.txt").find("MYCD.LOG") != std::string::npos;
  })) << t.capture() << home.read("edargs.txt");
  EXPECT_EQ(home.read("edargs.txt"),
            home.path.string() + "/MYCD.DAT\n" + home.path.string() + "/MYCD.LOG\n");
  EXPECT_FALSE(std::filesystem::exists(elsewhere.path / "MYCD.DAT"));

  // An editor that is not there: the shell's words stay until a key.
  home.write("vlmdirs.ini", slot(".") + slot("D:") + slot(".") + slot(".") + slot("no-such-editor") +
                                slot("FILES.BBS") + std::string(206, '\0'));
  TmuxSession u(VELMORA_BINARY, {{"VELMORA", home.path.string()}}, elsewhere.path);
  ASSERT_TRUE(scan_mycd(u)) << u.capture();
  u.send_keys({"Enter"});
  ASSERT_TRUE(u.wait_for("View Logfile")) << u.capture();
  u.send_keys({"Down", "Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(u.wait_for("press a key to go back")) << u.capture();
  EXPECT_NE(u.capture().find("not found"), std::string::npos) << u.capture();
  // Here the wait has to time out: for 700 ms the main screen must stay away, or the user could
  // not read the shell's message.
  EXPECT_FALSE(u.wait_for("V E R S I O N", std::chrono::milliseconds(700))) << "the screens came back by themselves";
  u.send_keys({"Down"});
  ASSERT_TRUE(u.wait_for("V E R S I O N")) << u.capture();
}

// The demo home that `make run` starts on: built by demo/make-home.sh around
// the sample disc, scanned and converted as it comes.
TEST(JobEndToEnd, DemoHomeScansAndConverts) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
  TempDir home;
  const std::string source = VELMORA_SOURCE_DIR;
  const std::string make_home = "sh '" + source + "/demo/make-home.sh' '" + home.path.string() + "'";
  ASSERT_EQ(std::system(make_home.c_str()), 0);
  ASSERT_EQ(std::system(make_home.c_str()), 0) << "a second run keeps the home";
  const std::string dirs = home.read("vlmdirs.ini");
  // Six slots of 31 bytes make 186, and 206 more bytes follow, 392 in all.
  ASSERT_EQ(dirs.size(), 392u);
  // A temporary directory with a path over 30 characters does not fit a slot, and the script then
  // has to write "." instead.
  const bool fits = home.path.string().size() <= 30;
  EXPECT_EQ(dirs.substr(0, 31), slot(fits ? home.path.string() : "."));
  EXPECT_EQ(dirs.substr(31, 31), slot("D:"));
  EXPECT_EQ(dirs.substr(155, 31), slot("FILES.BBS"));
  EXPECT_EQ(std::filesystem::read_symlink(home.path / "drives" / "D"),
            std::filesystem::path(source) / "demo" / "cd");

  Program p(home);
  ASSERT_TRUE(p.main_screen()) << p.t.capture();
  ASSERT_TRUE(p.scan("mycd")) << p.t.capture();
  ASSERT_TRUE(p.open_conversion(3, "C O N V E R T E R")) << p.t.capture();
  ASSERT_TRUE(p.t.wait_for("Start Conversion")) << p.t.capture();
  p.t.send_keys({"Enter"});
  ASSERT_TRUE(p.t.wait_for("Conversion successful finished")) << p.t.capture();
  ASSERT_TRUE(p.quit(4)) << p.t.capture();
  EXPECT_EQ(p.return_to_dos(), 0) << p.t.capture();
  EXPECT_EQ(p.t.sanitizer_reports(), "");

  EXPECT_EQ(home.read("MYCD.DAT"),
            "MYCD.BBS\r\nGAMES  1\r\nGAMES\\ARCADE  2\r\nTEXTS\\MANUALS  3\r\nUTILS  4\r\n");
  const std::filesystem::path cd = std::filesystem::path(source) / "demo" / "cd";
  // Lengths are read from the sample disc at run time, so changing a sample file's contents does
  // not break the expected text. Names must be spelt as on the host, hence pacman.zip in lower
  // case below.
  auto size = [&](const std::string& relative) {
    return std::to_string(std::filesystem::file_size(cd / relative));
  };
  EXPECT_EQ(home.read("MYCD.BBS"),
            "(TR_CDDIR)  1  D:\\GAMES\r\n"
            "ASTEROID.ZIP  " + size("GAMES/ASTEROID.ZIP") + "  Asteroid field shooter for VGA\r\n"
            "CHESS.ZIP  " + size("GAMES/CHESS.ZIP") + "  Chess against the computer\r\n"
            "PACMAN.ZIP  " + size("GAMES/pacman.zip") + "  Maze game, stored in lower case on the disc\r\n"
            "(TR_CDDIR)  2  D:\\GAMES\\ARCADE\r\n"
            "PINBALL.ZIP  " + size("GAMES/ARCADE/PINBALL.ZIP") + "  12-31-95  Pinball with four tables\r\n"
            "BREAKOUT.ZIP  " + size("GAMES/ARCADE/BREAKOUT.ZIP") + "  06-15-95  Brick breaker, 30 levels\r\n"
            "(TR_CDDIR)  3  D:\\TEXTS\\MANUALS\r\n"
            "GUIDE.TXT  " + size("TEXTS/MANUALS/GUIDE.TXT") + "  Sysop guide to CD-ROM doors\r\n"
            "(TR_CDDIR)  4  D:\\UTILS\r\n"
            "DSKCHK.ZIP  " + size("UTILS/DSKCHK.ZIP") + "  Disk checker with repair option\r\n"
            "FMT12.ARJ  " + size("UTILS/FMT12.ARJ") + "  Fast formatter\r\n");
  // ZIPFIX.ZIP is listed but not on the sample disc, so it is in the log and has no line in the
  // script above.
  EXPECT_NE(home.read("MYCD.LOG").find(" ERROR File ZIPFIX.ZIP doesn't exist on CD, skip file \r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace vlm::test
