// Jobs on the command line: the same bytes as through the screens, the exit
// statuses, the summary line and progress, and termination by signal.
#include <gtest/gtest.h>

#include <algorithm>

#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "e2e/job_program.h"
#include "support/command_run.h"
#include "support/disc_forms.h"
#include "support/iso_fixture.h"
#include "support/test_machine.h"
#include "support/tmux_session.h"
#include "support/unprivileged.h"

namespace vlm::test {
namespace {

CommandRun velmora(const TempDir& home, const std::vector<std::string>& args, Stdout out = Stdout::file) {
  return run_velmora(args, {{"VELMORA", home.path.string()}}, home.path, out);
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) out.push_back(f);
  return out;
}

TEST(CommandJobEndToEnd, WritesTheSameBytesAsTheScreens) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
  TempDir screens;
  write_fixture(screens);
  {
    Program p(screens);
    ASSERT_TRUE(p.main_screen()) << p.t.capture();
    // MYCD: scan, then convert with the screen's defaults.
    ASSERT_TRUE(p.scan("mycd")) << p.t.capture();
    ASSERT_TRUE(p.open_conversion(3, "C O N V E R T E R")) << p.t.capture();
    ASSERT_TRUE(p.t.wait_for("Start Conversion")) << p.t.capture();
    p.t.send_keys({"Enter"});
    ASSERT_TRUE(p.t.wait_for("Conversion successful finished")) << p.t.capture();
    ASSERT_TRUE(p.quit(4)) << p.t.capture();
    // CD2: scan, alternate descriptions from ALT, convert.
    ASSERT_TRUE(p.scan("cd2")) << p.t.capture();
    ASSERT_TRUE(p.open_conversion(1, "A L T E R N A T E")) << p.t.capture();
    p.t.send_text("alt");
    p.t.send_keys({"Enter"});
    ASSERT_TRUE(p.t.wait_for("Append Description")) << p.t.capture();
    p.t.send_keys({"Enter"});
    ASSERT_TRUE(p.t.wait_for("CD2.BBS  AP")) << p.t.capture();
    ASSERT_TRUE(p.quit(3)) << p.t.capture();
    ASSERT_TRUE(p.open_conversion(3, "C O N V E R T E R")) << p.t.capture();
    ASSERT_TRUE(p.t.wait_for("Start Conversion")) << p.t.capture();
    p.t.send_keys({"Enter"});
    ASSERT_TRUE(p.t.wait_for("Conversion successful finished")) << p.t.capture();
    ASSERT_TRUE(p.quit(4)) << p.t.capture();
    EXPECT_EQ(p.return_to_dos(), 0) << p.t.capture();
    EXPECT_EQ(p.t.sanitizer_reports(), "");
  }

  TempDir command;
  write_fixture(command);
  const std::string home = command.path.string();
  // The screens' options given for the whole run give the screens' bytes.
  CommandRun job = velmora(command, {"job", "mycd", "--length-column", "yes", "--date-stamps", "keep"});
  EXPECT_EQ(job.status, 1) << job.err;  // MISSING.ZIP is skipped
  EXPECT_EQ(job.out, "MYCD\t3\t5\t1\t" + home + "/MYCD.BBS\tskipped\n");
  EXPECT_EQ(job.sanitizer_reports, "");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"scan", "cd2"}, {"alternate", "cd2", "alt"},
        {"convert", "cd2", "--length-column=yes", "--date-stamps=keep"}}) {
    CommandRun r = velmora(command, args);
    EXPECT_LE(r.status, 1) << args.front() << ": " << r.err;
    EXPECT_EQ(r.sanitizer_reports, "");
  }

  for (const char* file : {"MYCD.DAT", "MYCD.BBS", "MYCD.ALL", "CD2.DAT", "CD2.BBS", "CD2.ALL", "vlmcolor.ini",
                           "vlmdirs.ini"}) {
    ASSERT_TRUE(screens.exists(file)) << file;
    EXPECT_EQ(command.read(file), screens.read(file)) << file;
  }
  for (const char* log : {"MYCD.LOG", "CD2.LOG"}) {
    EXPECT_EQ(mask_log(command.read(log)), mask_log(screens.read(log))) << log;
  }
  EXPECT_FALSE(command.exists("CD2.TMP"));
}

// A home without settings files gets the same ones the full-screen program
// creates at start-up (the home's own path in its slots aside).
TEST(CommandJobEndToEnd, MissingSettingsFilesAreCreatedAsAtStartUp) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
  TempDir screens;
  {
    Program p(screens);
    ASSERT_TRUE(p.main_screen()) << p.t.capture();
    EXPECT_EQ(p.return_to_dos(), 0) << p.t.capture();
  }
  TempDir command;
  CommandRun r = velmora(command, {"convert", "mycd", "--quiet"});
  EXPECT_EQ(r.status, 2) << "no directory file: " << r.err;
  EXPECT_EQ(command.read("vlmcolor.ini"), screens.read("vlmcolor.ini"));
  std::string expected = screens.read("vlmdirs.ini");
  ASSERT_EQ(expected.size(), 392u);
  for (std::size_t at = expected.find(screens.path.string()); at != std::string::npos;
       at = expected.find(screens.path.string(), at + 1)) {
    expected.replace(at, screens.path.string().size(), command.path.string());
  }
  EXPECT_EQ(command.read("vlmdirs.ini"), expected);
}

// A fixture of its own for each case: what the home holds and the job run.
struct StatusCase {
  const char* name;
  std::vector<std::string> args;
  std::function<void(const TempDir&)> change;  // after write_fixture
  int status;
  std::string outcome;
};

TEST(CommandJobEndToEnd, ExitStatusesAndTheSummaryLine) {
  const auto only_present = [](const TempDir& h) {
    h.write("drives/D/GAMES/FILES.BBS", "ASTEROID.ZIP  1  Asteroid shooter\r\n");
  };
  const std::vector<StatusCase> cases = {
      {"everything there", {"job", "mycd"}, only_present, 0, "ok"},
      {"a data file missing", {"job", "mycd"}, nullptr, 1, "skipped"},
      {"a directory the scan leaves out",
       {"job", "mycd"},
       [&](const TempDir& h) {
         only_present(h);
         std::filesystem::create_directory_symlink(h.path / "drives/D/GAMES", h.path / "drives/D/GAMES/AGAIN");
       },
       1, "skipped"},
      {"a description file missing", {"convert", "cd2"},
       [](const TempDir& h) { h.write("CD2.DAT", "CD2.BBS\r\nNOWHERE  1\r\n"); }, 1, "skipped"},
      {"no directory file", {"convert", "mycd"}, nullptr, 2, "failed"},
      {"a drive that is not there", {"job", "mycd", "--letter", "Q:"}, nullptr, 2, "failed: no such drive"},
      {"the log cannot be created, answered continue",
       {"job", "mycd", "--on-failed-open", "continue"},
       [](const TempDir& h) {
         h.write("vlmdirs.ini", slot(".") + slot("D:") + slot(".") + slot("NOWHERE") + slot("") +
                                    slot("FILES.BBS") + std::string(206, '\0'));
       },
       2, "failed"},
      {"the log cannot be created, aborted",
       {"convert", "mycd"},
       [](const TempDir& h) {
         h.write("MYCD.DAT", "MYCD.BBS\r\nGAMES  1\r\n");
         h.write("vlmdirs.ini", slot(".") + slot("D:") + slot(".") + slot("NOWHERE") + slot("") +
                                    slot("FILES.BBS") + std::string(206, '\0'));
       },
       2, "failed"},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    write_fixture(home);
    if (c.change) c.change(home);
    CommandRun r = velmora(home, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.sanitizer_reports, "");
    const std::vector<std::string> f = fields(r.out.substr(0, r.out.find('\n')));
    ASSERT_EQ(f.size(), 6u) << r.out;
    EXPECT_EQ(f[0], c.args[1] == "cd2" ? "CD2" : "MYCD");
    EXPECT_EQ(f[5], c.outcome);
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one summary line";
    if (c.status == 2) {
      EXPECT_NE(r.err.find("velmora: "), std::string::npos) << "a failure is said";
    }
  }
  // A second job appends again, as the screens do, and says to how much.
  {
    TempDir twice;
    write_fixture(twice);
    only_present(twice);
    const CommandRun first = velmora(twice, {"job", "mycd"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err.find("appended to"), std::string::npos) << "nothing was there";
    const std::string script = twice.read("MYCD.BBS");
    const std::string lines = std::to_string(std::count(script.begin(), script.end(), '\n'));
    const CommandRun again = velmora(twice, {"convert", "mycd"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("velmora: MYCD: appended to " + lines + " lines already in " + twice.path.string() +
                             "/MYCD.BBS\n"),
              std::string::npos)
        << again.err;
    EXPECT_EQ(velmora(twice, {"convert", "mycd", "-q"}).err, "");
  }
  // A failed write of the summary is a failure too.
  TempDir home;
  write_fixture(home);
  only_present(home);
  EXPECT_EQ(velmora(home, {"job", "mycd", "--quiet"}, Stdout::closed_pipe).status, 2);
}

TEST(CommandJobEndToEnd, AClosedStandardStreamIsNoFileOfTheJob) {
  // A descriptor closed by whoever started the program would be the next
  // file opened; what goes to that stream must never land in a working file.
  TempDir plain;
  write_fixture(plain);
  ASSERT_EQ(velmora(plain, {"job", "mycd"}).status, 1);
  const auto log_without_times = [](const TempDir& h) {
    std::string log = h.read("MYCD.LOG");
    for (const std::string_view label : {"Date             : ", "Start conversion : ", "Stop conversion  : "}) {
      const std::size_t at = log.find(label);
      if (at != std::string::npos) log.erase(at + label.size(), log.find('\r', at) - at - label.size());
    }
    return log;
  };
  struct Closed {
    const char* name;
    Stdout out;
    Stderr err;
    int status;
  };
  for (const Closed& c : {Closed{"standard error", Stdout::file, Stderr::closed, 1},
                          Closed{"standard output", Stdout::closed, Stderr::file, 2},
                          Closed{"both", Stdout::closed, Stderr::closed, 2}}) {
    SCOPED_TRACE(c.name);
    TempDir home;
    write_fixture(home);
    CommandRun r = run_velmora({"job", "mycd"}, {{"VELMORA", home.path.string()}}, home.path, c.out, c.err);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.sanitizer_reports, "");
    EXPECT_EQ(home.read("MYCD.DAT"), plain.read("MYCD.DAT"));
    EXPECT_EQ(home.read("MYCD.BBS"), plain.read("MYCD.BBS"));
    EXPECT_EQ(home.read("MYCD.ALL"), plain.read("MYCD.ALL"));
    EXPECT_EQ(log_without_times(home), log_without_times(plain));
  }
}

TEST(CommandJobEndToEnd, SettingsFileThatCannotBeCreatedIsAFailedJob) {
  // A folder where the colour settings file belongs: it cannot be created.
  TempDir home;
  std::filesystem::create_directory(home.path / "vlmcolor.ini");
  CommandRun r = velmora(home, {"job", "mycd"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.sanitizer_reports, "");
  EXPECT_EQ(r.out, "MYCD\t0\t0\t0\t\tfailed\n") << "the summary line of every job";
  EXPECT_EQ(r.err, "velmora: ERROR could not create file " + home.path.string() + "/vlmcolor.ini (is a directory)\n");
  EXPECT_FALSE(home.exists("MYCD.DAT"));
}

TEST(CommandJobEndToEnd, FailedOpenIsAnsweredAsTheOptionSays) {
  // The log directory is not there: the log cannot be created.
  const auto home_without_logs = [](const TempDir& h) {
    write_fixture(h);
    h.write("vlmdirs.ini", slot(".") + slot("D:") + slot(".") + slot("NOWHERE") + slot("") + slot("FILES.BBS") +
                               std::string(206, '\0'));
  };
  TempDir aborted;
  home_without_logs(aborted);
  CommandRun a = velmora(aborted, {"job", "mycd", "--quiet"});
  EXPECT_EQ(a.status, 2) << a.err;
  EXPECT_NE(a.err.find(", conversion aborted\n"), std::string::npos) << a.err;
  EXPECT_FALSE(aborted.exists("MYCD.BBS"));
  EXPECT_FALSE(aborted.exists("MYCD.ALL"));

  // Continue converts without the log, and the job still counts as failed.
  TempDir continued;
  home_without_logs(continued);
  CommandRun c = velmora(continued, {"job", "mycd", "--quiet", "--on-failed-open", "continue"});
  EXPECT_EQ(c.status, 2) << c.err;
  EXPECT_NE(c.err.find(", going on\n"), std::string::npos) << c.err;
  EXPECT_EQ(continued.read("MYCD.BBS").substr(0, 25), "(TR_CDDIR)  1  D:\\GAMES\r\n");
  EXPECT_NE(continued.read("MYCD.ALL").find("ASTEROID.ZIP"), std::string::npos);
  EXPECT_TRUE(c.out.ends_with("\tfailed\n")) << c.out;
}

TEST(CommandJobEndToEnd, AJobWhoseScanFailedDoesNotConvert) {
  TempDir home;
  write_fixture(home);
  ASSERT_EQ(velmora(home, {"job", "mycd", "--quiet"}).status, 1);
  const std::string dat = home.read("MYCD.DAT"), script = home.read("MYCD.BBS"), list = home.read("MYCD.ALL"),
                    log = home.read("MYCD.LOG");
  // The scan fails on a drive that is not there and keeps the directory file
  // of the run before; converting that one would append a stale disc.
  CommandRun r = velmora(home, {"job", "mycd", "--letter", "Q:", "--quiet"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_TRUE(r.out.ends_with("\tfailed: no such drive\n")) << r.out;
  EXPECT_EQ(home.read("MYCD.DAT"), dat);
  EXPECT_EQ(home.read("MYCD.BBS"), script);
  EXPECT_EQ(home.read("MYCD.ALL"), list);
  EXPECT_EQ(home.read("MYCD.LOG"), log);
}

TEST(CommandJobEndToEnd, LetterAndOptionsReachTheFilesNotTheSettings) {
  TempDir home;
  write_fixture(home);
  // The disc is drive E: for this run; D: has no entry.
  std::filesystem::rename(home.path / "drives/D", home.path / "drives/E");
  const std::string settings = home.read("vlmdirs.ini");
  CommandRun r = velmora(home, {"job", "mycd", "--letter", "e", "--length-column", "yes", "--date-stamps", "strip",
                                "--script", "other.bbs", "--quiet"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "") << "quiet: no progress and no skipped files";
  EXPECT_EQ(home.read("MYCD.DAT").substr(0, 11), "OTHER.BBS\r\n");
  const std::string script = home.read("OTHER.BBS");
  EXPECT_EQ(script.substr(0, 25), "(TR_CDDIR)  1  E:\\GAMES\r\n");
  EXPECT_NE(script.find("PINBALL.ZIP  7  Pinball\r\n"), std::string::npos) << script;
  // Without a length column the field after the name is description text.
  CommandRun again = velmora(home, {"convert", "mycd", "--letter", "E:", "--length-column", "no", "--quiet"});
  EXPECT_EQ(again.status, 1) << again.err;
  const std::string appended = home.read("OTHER.BBS").substr(script.size());
  EXPECT_NE(appended.find("ASTEROID.ZIP  9  2048  Asteroid shooter\r\n"), std::string::npos) << appended;
  EXPECT_EQ(home.read("vlmdirs.ini"), settings);
}

TEST(CommandJobEndToEnd, DiscIsTheDriveForThisRunOnly) {
  TempDir home;
  write_fixture(home);
  // The disc lies outside the home, named relative to the current folder;
  // the drive table's D: is some other disc, which must not be read.
  TempDir elsewhere;
  std::filesystem::rename(home.path / "drives/D", elsewhere.path / "disc");
  home.write("drives/D/OTHER/FILES.BBS", "OTHER.ZIP  1  other disc\r\n");
  const auto run = [&](const std::vector<std::string>& args) {
    return run_velmora(args, {{"VELMORA", home.path.string()}}, elsewhere.path);
  };
  CommandRun r = run({"job", "mycd", "--disc", "disc", "--quiet"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(home.read("MYCD.DAT"), "MYCD.BBS\r\nGAMES  1\r\nGAMES\\ARCADE  2\r\nTEXTS\\MANUALS  3\r\n");
  EXPECT_EQ(home.read("MYCD.BBS").substr(0, 25), "(TR_CDDIR)  1  D:\\GAMES\r\n");
  EXPECT_FALSE(home.exists("drives/D/GAMES"));

  // With a letter the disc is that drive, in the walk and in the script file.
  CommandRun f = run({"job", "cd2", "--disc", (elsewhere.path / "disc").string(), "--letter", "F:", "--quiet"});
  EXPECT_EQ(f.status, 1) << f.err;
  EXPECT_EQ(home.read("CD2.BBS").substr(0, 25), "(TR_CDDIR)  1  F:\\GAMES\r\n");
  EXPECT_FALSE(home.exists("drives/F"));

  CommandRun none = run({"job", "cd3", "--disc", "no-such-folder", "--quiet"});
  EXPECT_EQ(none.status, 2);
  EXPECT_FALSE(home.exists("CD3.DAT"));
  EXPECT_FALSE(home.exists("CD3.BBS"));
}

// The fixture disc as an image with Rock Ridge and Joliet names, in every
// form a sysop has it (a plain image, MODE1/2352 and MODE2/2352 sectors
// given as the CUE sheet, as the BIN beside it and as a lone BIN), and the
// image's primary view extracted to a folder: a job on any of them writes
// the same bytes, the disc's lower-case name as its primary name.
TEST(CommandJobEndToEnd, ImageDiscInEveryFormWritesTheBytesOfItsPrimaryViewAsAFolder) {
  TempDir discs;
  TempDir from_folder;
  write_fixture(from_folder);
  const std::filesystem::path iso = discs.path / "disc.iso";
  const std::filesystem::path view = discs.path / "view";
  ASSERT_TRUE(make_iso(from_folder.path / "drives/D", iso, IsoFlavour::rock_joliet));
  ASSERT_TRUE(extract_primary(iso, view));
  std::filesystem::create_directories(discs.path / "lone");
  ASSERT_TRUE(write_raw_sectors(iso, discs.path / "mode1.bin", RawMode::mode1));
  ASSERT_TRUE(write_raw_sectors(iso, discs.path / "mode2.bin", RawMode::mode2_form1));
  ASSERT_TRUE(write_raw_sectors(iso, discs.path / "lone/disc.bin", RawMode::mode2_form1));
  discs.write("mode1.cue", cue_sheet("mode1.bin", RawMode::mode1));
  discs.write("mode2.cue", cue_sheet("mode2.bin", RawMode::mode2_form1));

  std::filesystem::remove_all(from_folder.path / "drives/D");
  const CommandRun folder = velmora(from_folder, {"job", "mycd", "--disc", view.string(), "--length-column", "yes",
                                                  "--date-stamps", "keep", "--quiet"});
  EXPECT_EQ(folder.status, 1) << folder.err;  // MISSING.ZIP is skipped
  EXPECT_NE(from_folder.read("MYCD.BBS").find("PACMAN.ZIP  3  Maze game\r\n"), std::string::npos);
  for (const char* form : {"disc.iso", "mode1.cue", "mode2.cue", "mode1.bin", "mode2.bin", "lone/disc.bin"}) {
    SCOPED_TRACE(form);
    TempDir home;
    write_fixture(home);
    std::filesystem::remove_all(home.path / "drives/D");
    const CommandRun run = velmora(home, {"job", "mycd", "--disc", (discs.path / form).string(), "--length-column",
                                          "yes", "--date-stamps", "keep", "--quiet"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.sanitizer_reports, "");
    EXPECT_EQ(run.out, "MYCD\t3\t5\t1\t" + home.path.string() + "/MYCD.BBS\tskipped\n");
    EXPECT_EQ(run.err, folder.err);
    for (const char* file : {"MYCD.DAT", "MYCD.BBS", "MYCD.ALL"}) {
      EXPECT_EQ(home.read(file), from_folder.read(file)) << file;
    }
    EXPECT_EQ(mask_log(home.read("MYCD.LOG")), mask_log(from_folder.read("MYCD.LOG")));
  }
}

// Through the screens, the CD-ROM drive's entry a link to a CUE sheet of
// MODE2/2352 sectors: the same bytes as a job on the primary view.
TEST(CommandJobEndToEnd, CueSheetThroughTheScreensWritesTheBytesOfItsPrimaryView) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
  TempDir discs;
  TempDir from_folder;
  write_fixture(from_folder);
  const std::filesystem::path iso = discs.path / "disc.iso";
  const std::filesystem::path view = discs.path / "view";
  ASSERT_TRUE(make_iso(from_folder.path / "drives/D", iso, IsoFlavour::rock_joliet));
  ASSERT_TRUE(extract_primary(iso, view));
  ASSERT_TRUE(write_raw_sectors(iso, discs.path / "mode2.bin", RawMode::mode2_form1));
  discs.write("mode2.cue", cue_sheet("mode2.bin", RawMode::mode2_form1));
  std::filesystem::remove_all(from_folder.path / "drives/D");
  const CommandRun folder = velmora(from_folder, {"job", "mycd", "--disc", view.string(), "--length-column", "yes",
                                                  "--date-stamps", "keep", "--quiet"});
  EXPECT_EQ(folder.status, 1) << folder.err;

  TempDir screens;
  write_fixture(screens);
  std::filesystem::remove_all(screens.path / "drives/D");
  std::filesystem::create_symlink(discs.path / "mode2.cue", screens.path / "drives/D");
  {
    Program p(screens);
    ASSERT_TRUE(p.main_screen()) << p.t.capture();
    ASSERT_TRUE(p.scan("mycd")) << p.t.capture();
    ASSERT_TRUE(p.open_conversion(3, "C O N V E R T E R")) << p.t.capture();
    ASSERT_TRUE(p.t.wait_for("Start Conversion")) << p.t.capture();
    p.t.send_keys({"Enter"});
    ASSERT_TRUE(p.t.wait_for("Conversion successful finished")) << p.t.capture();
    ASSERT_TRUE(p.quit(4)) << p.t.capture();
    EXPECT_EQ(p.return_to_dos(), 0) << p.t.capture();
    EXPECT_EQ(p.t.sanitizer_reports(), "");
  }
  for (const char* file : {"MYCD.DAT", "MYCD.BBS", "MYCD.ALL"}) {
    EXPECT_EQ(screens.read(file), from_folder.read(file)) << file;
  }
  EXPECT_EQ(mask_log(screens.read("MYCD.LOG")), mask_log(from_folder.read("MYCD.LOG")));
}

// A disc that cannot be used ends the job with exit 2 and says why.
TEST(CommandJobEndToEnd, ADiscThatCannotBeUsedSaysWhy) {
  TempDir discs;
  discs.write("notes.iso", "not an image at all\n");
  discs.write("audio.bin", std::string(2352 * 20, '\0'));
  discs.write("audio.cue", "FILE \"audio.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n");
  discs.write("lost.cue", cue_sheet("lost.bin", RawMode::mode1));
  struct Case {
    std::string disc;
    std::string why;
  };
  for (const Case& c : {Case{"notes.iso", "not a CD image"}, Case{"audio.cue", "audio-only disc"},
                        Case{"lost.cue", "CUE sheet names a missing BIN"},
                        Case{"gone.iso", "no such file or directory"}}) {
    SCOPED_TRACE(c.disc);
    TempDir home;
    write_fixture(home);
    const CommandRun r = velmora(home, {"job", "mycd", "--disc", (discs.path / c.disc).string(), "--quiet"});
    EXPECT_EQ(r.status, 2) << r.err;
    // The disc, where it lies and why, in the note; the reason in the summary too.
    EXPECT_NE(r.err.find("velmora: MYCD: the CD-ROM drive D: (" + (discs.path / c.disc).string() +
                         ") cannot be used: " + c.why + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(r.out.ends_with("\tfailed: " + c.why + "\n")) << r.out;
  }
}

// A conversion alone on a disc that cannot be used fails as well, though
// its directory file is there; the log is written as the screens write it.
TEST(CommandJobEndToEnd, AConversionOnADiscThatCannotBeUsedFails) {
  TempDir home;
  write_fixture(home);
  ASSERT_EQ(velmora(home, {"scan", "mycd", "--quiet"}).status, 0);
  const std::string gone = (home.path / "gone.iso").string();
  const CommandRun r = velmora(home, {"convert", "mycd", "--disc", gone, "--quiet"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("velmora: MYCD: the CD-ROM drive D: (" + gone + ") cannot be used: no such file or directory\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(r.out.ends_with("\tfailed: no such file or directory\n")) << r.out;
  EXPECT_TRUE(home.exists("MYCD.LOG"));
}

// A working file another run holds is said to be in use, not uncreatable;
// a disc without one description file is a skip that says what to check.
TEST(CommandJobEndToEnd, AHeldFileIsInUseAndADiscWithoutListsSaysWhatWasLookedFor) {
  for (const std::string held : {"MYCD.BBS", "MYCD.ALL"}) {
    SCOPED_TRACE(held);
    TempDir home;
    write_fixture(home);
    ASSERT_EQ(velmora(home, {"job", "mycd", "-q"}).status, 1);
    const int fd = ::open((home.path / held).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const CommandRun r = velmora(home, {"convert", "mycd"});
    ::close(fd);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(held + " is in use by another velmora run, conversion aborted\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("could not create"), std::string::npos) << r.err;
  }

  TempDir home;
  write_fixture(home);
  home.write("bare/GAMES/GAME.ZIP", "no list beside it");
  const CommandRun r = velmora(home, {"job", "mycd", "--disc", (home.path / "bare").string()});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(r.out.ends_with("\t0\t0\t1\t" + home.path.string() + "/MYCD.BBS\tskipped\n")) << r.out;
  EXPECT_NE(r.err.find("velmora: MYCD: no directory of D: holds a description file FILES.BBS: is it the disc's "
                       "root, or are its lists named otherwise (--descr-name)?\n"),
            std::string::npos)
      << r.err;
}

// A disc folder that refuses to be read says so, not just that D: failed.
TEST(CommandJobEndToEnd, ADiscFolderThatCannotBeReadSaysPermissionDenied) {
  TempDir home;
  write_fixture(home);
  home.write("locked/GAMES/FILES.BBS", "A.ZIP  1  x\r\n");
  ASSERT_EQ(::chmod((home.path / "locked").c_str(), 0), 0);
  const std::string locked = (home.path / "locked").string();
  // The body runs in a child when the test runs as root: it says what it saw.
  const std::optional<bool> as_expected = as_unprivileged_user(home.path, [&] {
    const CommandRun r = velmora(home, {"job", "mycd", "--disc", locked, "--quiet"});
    const bool ok = r.status == 2 &&
                    r.err.find("velmora: MYCD: the CD-ROM drive D: (" + locked +
                               ") cannot be used: permission denied\n") != std::string::npos &&
                    r.out.ends_with("\tfailed: permission denied\n");
    if (!ok) std::fprintf(stderr, "status %d\nout: %s\nerr: %s\n", r.status, r.out.c_str(), r.err.c_str());
    return ok;
  });
  ::chmod((home.path / "locked").c_str(), 0755);
  if (!as_expected) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_TRUE(*as_expected);
}

// Directories the scan never sees, since DOS could not open them by their
// names, are named once with their count (the shelf's report counts them).
TEST(CommandJobEndToEnd, DirectoriesHiddenByTheirNamesAreNamedWithTheirCount) {
  TempDir home;
  write_fixture(home);
  for (const char* dir : {"GAMES/Long Name", "CON", "averylongname", "AUX.TXT"}) {
    home.write(std::string("drives/D/") + dir + "/FILES.BBS", "A.ZIP  1  x\r\n");
  }
  const CommandRun r = velmora(home, {"scan", "mycd"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string head = "velmora: MYCD: 4 directories hidden from DOS by their names (not 8.3, or a device name): ";
  const std::size_t at = r.err.find(head);
  ASSERT_NE(at, std::string::npos) << r.err;
  const std::string named = r.err.substr(at + head.size(), r.err.find('\n', at) - at - head.size());
  EXPECT_TRUE(named.ends_with(", ...")) << named;
  std::size_t shown = 0;
  for (const char* dir : {"D:\\GAMES\\Long Name", "D:\\CON", "D:\\averylongname", "D:\\AUX.TXT"}) {
    shown += named.find(dir) != std::string::npos;
  }
  EXPECT_EQ(shown, 3u) << named;
  EXPECT_EQ(r.err.find("hidden from DOS", at + head.size()), std::string::npos) << "said once";
  EXPECT_EQ(velmora(home, {"scan", "mycd", "-q"}).err, "");
}

// A data file and a description file that are there but cannot be read are
// named with their reason and count as skipped; the files written are those
// of a disc on which they were missing.
TEST(CommandJobEndToEnd, UnreadableFilesAreNamedWithTheirReason) {
  TempDir unreadable;
  TempDir missing;
  write_fixture(unreadable);
  write_fixture(missing);
  ASSERT_EQ(::chmod((unreadable.path / "drives/D/GAMES/CHESS.ZIP").c_str(), 0), 0);
  ASSERT_EQ(::chmod((unreadable.path / "drives/D/TEXTS/MANUALS/FILES.BBS").c_str(), 0), 0);
  std::filesystem::remove(missing.path / "drives/D/GAMES/CHESS.ZIP");
  std::filesystem::remove(missing.path / "drives/D/TEXTS/MANUALS/FILES.BBS");

  // Root reads whatever the mode bits say, so the job runs as a user they stop.
  const std::optional<bool> as_expected = as_unprivileged_user(unreadable.path, [&] {
    const CommandRun r = velmora(unreadable, {"job", "mycd"});
    const std::string home = unreadable.path.string();
    const bool ok = r.status == 1 && r.out == "MYCD\t2\t3\t3\t" + home + "/MYCD.BBS\tskipped\n" &&
                    r.err.find("velmora: MYCD: SKIP description file unreadable (permission denied) "
                               "TEXTS\\MANUALS\n") != std::string::npos &&
                    r.err.find("velmora: MYCD: file CHESS.ZIP in D:\\GAMES unreadable (permission denied), "
                               "skipped\n") != std::string::npos &&
                    r.err.find("velmora: MYCD: file MISSING.ZIP not in D:\\GAMES, skipped\n") != std::string::npos &&
                    r.sanitizer_reports.empty();
    if (!ok) std::fprintf(stderr, "status %d\nout: %s\nerr: %s\n", r.status, r.out.c_str(), r.err.c_str());
    return ok;
  });
  if (!as_expected) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_TRUE(*as_expected);

  const CommandRun m = velmora(missing, {"job", "mycd"});
  EXPECT_EQ(m.status, 1) << m.err;
  for (const char* file : {"MYCD.DAT", "MYCD.BBS", "MYCD.ALL"}) {
    EXPECT_EQ(unreadable.read(file), missing.read(file)) << file;
  }
  EXPECT_EQ(mask_log(unreadable.read("MYCD.LOG")), mask_log(missing.read("MYCD.LOG")));
}

TEST(CommandJobEndToEnd, ProgressIsPlainLinesWithoutATerminal) {
  TempDir home;
  write_fixture(home);
  CommandRun r = velmora(home, {"job", "mycd"});
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("velmora: MYCD: file MISSING.ZIP not in D:\\GAMES, skipped\n"), std::string::npos) << r.err;
  // The job walks the disc once, converting as it lists: one phase, its
  // total not known ahead.
  EXPECT_EQ(r.err.find("MYCD scan: "), std::string::npos) << r.err;
  EXPECT_TRUE(r.err.ends_with("MYCD job: 3 directories, 5 entries, 1 skipped\n")) << r.err;
  // The parts on their own say their phases.
  CommandRun scan = velmora(home, {"scan", "mycd"});
  EXPECT_TRUE(scan.err.ends_with("MYCD scan: 3 directories, 0 entries, 0 skipped\n")) << scan.err;
  CommandRun convert = velmora(home, {"convert", "mycd"});
  EXPECT_TRUE(convert.err.ends_with("MYCD convert: 3/3 directories, 5 entries, 1 skipped\n")) << convert.err;
}

// A disc whose lists are DESCRIPT.ION files in two dialects, with text on
// continuation lines: the options decided per file, said on standard error
// and nowhere else, and the continuations joined when asked.
TEST(CommandJobEndToEnd, OptionsDecidedPerFileContinuationsAndAnotherListName) {
  TempDir home;
  write_fixture(home);
  home.write("drives/D/SIZES/DESCRIPT.ION",
             "A.ZIP  3,712  Alpha\r\n    | with more\r\nB.ZIP  27K  Beta\r\nC.ZIP  12  Gamma\r\n");
  home.write("drives/D/SIZES/A.ZIP", std::string(3712, 'a'));
  home.write("drives/D/SIZES/B.ZIP", std::string(27748, 'b'));
  home.write("drives/D/SIZES/C.ZIP", std::string(12, 'c'));
  home.write("drives/D/PLAIN/DESCRIPT.ION", "d.zip  12-31-95 Delta\ne.zip  01-01-96 Epsilon\nf.zip  01-02-96 Zeta\n");
  for (const char* name : {"d.zip", "e.zip", "f.zip"}) home.write(std::string("drives/D/PLAIN/") + name, "x");
  CommandRun r = velmora(home, {"job", "mycd", "--descr-name", "descript.ion", "--continuations", "join"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The fixture's FILES.BBS files are not looked at: two directories.
  EXPECT_EQ(r.out, "MYCD\t2\t6\t0\t" + home.path.string() + "/MYCD.BBS\tok\n");
  EXPECT_NE(r.err.find("velmora: MYCD: auto: length column in 1 of 2, date stamps cut in 1 of 2 description files\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(home.read("MYCD.BBS"),
            "(TR_CDDIR)  1  D:\\PLAIN\r\nd.zip  1  Delta\r\ne.zip  1  Epsilon\r\nf.zip  1  Zeta\r\n"
            "(TR_CDDIR)  2  D:\\SIZES\r\nA.ZIP  3712  Alpha with more\r\nB.ZIP  27748  Beta\r\nC.ZIP  12  Gamma\r\n");
  EXPECT_EQ(home.read("MYCD.LOG").find("auto"), std::string::npos);
  // Quiet: nothing said.
  CommandRun quiet = velmora(home, {"convert", "mycd", "--descr-name", "descript.ion", "--quiet"});
  EXPECT_EQ(quiet.err, "");
  // A name that is no 8.3 name is a usage error.
  EXPECT_EQ(velmora(home, {"scan", "mycd", "--descr-name", "description.txt"}).status, 64);
}

TEST(CommandJobEndToEnd, ControlBytesFromTheDiscReachNoTerminal) {
  // A name in a description file is the disc's text: an escape sequence in
  // it must not reach the terminal the notes are read on.
  TempDir home;
  write_fixture(home);
  home.write("drives/D/GAMES/FILES.BBS", "E\x1b]0;X\x07.ZIP  1  x\r\nDEL\x7f\x9b" "2J.ZIP  1  y\r\n");
  CommandRun r = velmora(home, {"job", "mycd"});
  EXPECT_EQ(r.status, 1) << r.err;
  for (const char c : r.err) {
    EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)) << r.err;
  }
  EXPECT_NE(r.err.find("velmora: MYCD: E?]0;X?.ZIP in D:\\GAMES is not a file name, line skipped\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("velmora: MYCD: DEL??2J.ZIP in D:\\GAMES is not a file name, line skipped\n"),
            std::string::npos)
      << r.err;
  // The log keeps the bytes as they were.
  EXPECT_NE(home.read("MYCD.LOG").find("File E\x1b]0;X\x07.ZIP doesn't"), std::string::npos);
}

TEST(CommandJobEndToEnd, ProgressRewritesOneLineOnATerminal) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
  TempDir home;
  write_fixture(home);
  TmuxSession u(std::string(VELMORA_BINARY) + " job mycd", {{"VELMORA", home.path.string()}}, home.path);
  ASSERT_EQ(u.wait_exit(), 1) << u.capture();
  const std::vector<std::string> lines = u.lines();
  int job_lines = 0;
  for (const std::string& line : lines) {
    if (line.starts_with("MYCD ") && line.find(" directories, ") != std::string::npos) ++job_lines;
  }
  EXPECT_EQ(job_lines, 1) << u.capture();
  EXPECT_NE(u.capture().find("MYCD job: 3 directories, 5 entries, 1 skipped"), std::string::npos) << u.capture();
  EXPECT_EQ(u.sanitizer_reports(), "");
}

// A disc whose conversion takes a while: one directory naming one file over
// and over.
void write_long_disc(const TempDir& home, int entries) {
  std::string listing;
  listing.reserve(static_cast<std::size_t>(entries) * 40);
  for (int i = 0; i < entries; ++i) listing += "SAME.ZIP  1  entry " + std::to_string(i) + " of a long list\r\n";
  home.write("drives/D/BIG/FILES.BBS", listing);
  home.write("drives/D/BIG/SAME.ZIP", "x");
  home.write("MYCD.DAT", "MYCD.BBS\r\nBIG  1\r\n");
}

TEST(CommandJobEndToEnd, ASignalEndsWithItsStatusAndNothingAppended) {
  TempDir home;
  write_long_disc(home, 400000);
  for (const auto& [sig, status] : {std::pair{SIGTERM, 143}, std::pair{SIGINT, 130}, std::pair{SIGHUP, 129}}) {
    SCOPED_TRACE(status);
    std::filesystem::remove(home.path / "MYCD.BBS");
    std::filesystem::remove(home.path / "MYCD.ALL");
    CommandProcess p({"convert", "mycd"}, {{"VELMORA", home.path.string()}}, home.path);
    // Under way: the script file has begun to grow.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto script_size = [&] {
      std::error_code ec;
      const std::uintmax_t size = std::filesystem::file_size(home.path / "MYCD.BBS", ec);
      return ec ? 0 : size;
    };
    while (script_size() < 4096 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(script_size(), 4096u) << p.err_so_far();
    ASSERT_EQ(::kill(p.pid(), sig), 0);
    CommandRun r = p.wait();
    EXPECT_EQ(r.status, status) << r.err;
    EXPECT_EQ(r.sanitizer_reports, "");
    EXPECT_EQ(r.out, "MYCD\t1\t" + r.out.substr(7, r.out.find('\t', 7) - 7) + "\t0\t" + home.path.string() +
                         "/MYCD.BBS\tinterrupted\n");
    // Nothing of an interrupted conversion stays appended, and its log is
    // finished, saying so.
    const std::string log = home.read("MYCD.LOG");
    const std::string tail = log.substr(log.size() > 200 ? log.size() - 200 : 0);
    EXPECT_NE(log.find("\r\nERROR conversion not appended\r\n\r\nStop conversion  : "), std::string::npos)
        << tail;
    EXPECT_TRUE(log.ends_with("-----------")) << tail;
    EXPECT_EQ(home.read("MYCD.BBS"), "");
    EXPECT_EQ(home.read("MYCD.ALL"), "");
  }
}

// A conversion of the long disc killed once its script file holds 70000
// bytes: its journal is left behind.
void kill_conversion_under_way(const TempDir& home) {
  CommandProcess p({"convert", "mycd"}, {{"VELMORA", home.path.string()}}, home.path);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto script_size = [&] {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(home.path / "MYCD.BBS", ec);
    return ec ? 0 : size;
  };
  while (script_size() < 70000 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_GE(script_size(), 70000u) << p.err_so_far();
  ASSERT_EQ(::kill(p.pid(), SIGKILL), 0);
  p.wait();
  ASSERT_TRUE(home.exists("MYCD.BBS.journal"));
}

// A killed conversion leaves its journal; the next run on the home puts the
// files back, says so on standard error and in its log, and leaves nothing
// of the killed run behind.
TEST(CommandJobEndToEnd, AKilledConversionIsRepairedByTheNextRun) {
  TempDir home;
  write_long_disc(home, 100000);
  home.write("MYCD.BBS", "an older conversion\r\n");
  ASSERT_NO_FATAL_FAILURE(kill_conversion_under_way(home));

  const CommandRun r = velmora(home, {"convert", "mycd"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string line = "repaired what a run that did not finish left: " + home.path.string() +
                           "/MYCD.BBS cut back to 21 bytes, " + home.path.string() + "/MYCD.ALL removed: the run had made it";
  EXPECT_NE(r.err.find("velmora: MYCD: " + line + "\n"), std::string::npos) << r.err;
  EXPECT_NE(home.read("MYCD.LOG").find("\r\n " + line + " \r\n"), std::string::npos);
  const std::string script = home.read("MYCD.BBS");
  EXPECT_TRUE(script.starts_with("an older conversion\r\n(TR_CDDIR)  1  D:\\BIG\r\n")) << script.substr(0, 80);
  EXPECT_EQ(script.find("(TR_CDDIR)", 30), std::string::npos) << "one conversion after the older bytes";
  for (const auto& e : std::filesystem::directory_iterator(home.path)) {
    const std::string name = e.path().filename().string();
    EXPECT_FALSE(name.ends_with(".journal") || name.ends_with(".tmp")) << name;
  }
}


// A shelf looks for lines in the script files only once a killed run's
// leftovers are put back: lines a killed first conversion wrote are no
// earlier run to double, so the shelf neither refuses nor counts them.
TEST(CommandJobEndToEnd, AShelfRepairsAKilledRunBeforeItLooksForLines) {
  TempDir home;
  write_long_disc(home, 100000);
  ASSERT_NO_FATAL_FAILURE(kill_conversion_under_way(home));

  const CommandRun r = velmora(home, {"shelf", "MYCD=" + (home.path / "drives" / "D").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("velmora: shelf: repaired what a run that did not finish left: " + home.path.string() +
                       "/MYCD.BBS removed: the run had made it"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(r.out.ends_with("\tnew\n")) << r.out;
  const std::string script = home.read("MYCD.BBS");
  EXPECT_TRUE(script.starts_with("(TR_CDDIR)  1  D:\\BIG\r\n")) << script.substr(0, 80);
  EXPECT_EQ(script.find("(TR_CDDIR)", 10), std::string::npos) << "one conversion";
}

}  // namespace
}  // namespace vlm::test
