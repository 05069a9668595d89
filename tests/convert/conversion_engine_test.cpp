// The conversion engine on its own: a recording report instead of the
// screen, the same files as a run through the converter screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/conversion_log.h"
#include "convert/screens/conversion_screen.h"
#include "dos/errors.h"
#include "dos/paths.h"
#include "platform/platform.h"
#include "scan/directory_file.h"
#include "screen/primitives.h"
#include "settings/dir_settings.h"
#include "support/test_machine.h"
#include "testkit/dos_faults.h"

namespace vlm {
namespace {

namespace fs = std::filesystem;

// Everything the run tells, in order; open failures answered by `answer`.
class RecordingReport : public ConversionReport {
 public:
  std::vector<std::string> events;
  int ticks = 0;
  OpenAnswer answer = OpenAnswer::go_on;

  void tick() override { ++ticks; }
  OpenAnswer open_failed(OpenFailure what, const std::string& path, const std::optional<dos::Failure>&) override {
    events.push_back("open_failed " + std::to_string(static_cast<int>(what)) + " " + path);
    return answer;
  }
  void script_file(const std::string& path, const std::string& name) override {
    events.push_back("script_file " + path + " " + name);
  }
  void script_opened() override { events.push_back("script_opened"); }
  void directory(const std::string& tag, const std::string& path) override {
    events.push_back("directory " + tag + " " + path);
  }
  void entry(const EntryEvent& entry) override {
    // The fields are what the line says.
    EXPECT_EQ(entry.line, std::string(entry.file_name) + "  " + std::to_string(entry.length) + "  " +
                              std::string(entry.description));
    events.push_back("entry " + std::string(entry.line));
  }
  void skipped(SkipReason why, const std::string& what, const dos::Failure&) override {
    const char* kind = why == SkipReason::data_file_missing ? "skip file "
                       : why == SkipReason::not_a_file_name ? "skip name "
                                                            : "skip dir ";
    events.push_back(kind + what);
  }
  void finished(const std::optional<RunFailure>& failure) override {
    events.push_back(failure ? "finished " + failure->what + " " + failure->path +
                                   (failure->not_appended ? " (not appended)" : "")
                             : "finished");
  }
};

// A home with CD drive D: GAMES with entries (one missing on the disc),
// UTILS without description file, EMPTY with nothing acceptable.
struct Home {
  test::TempDir tmp;
  explicit Home(bool with_skips = true) {
    fs::create_directories(tmp.path / "SCRIPTS");
    fs::create_directories(tmp.path / "LOGS");
    tmp.write("MYCD.DAT", with_skips ? "MYCD.BBS\r\nGAMES  1\r\nUTILS  2\r\nEMPTY  3\r\n"
                                     : "MYCD.BBS\r\nGAMES  1\r\n");
    tmp.write("drives/D/GAMES/FILES.BBS",
              with_skips ? "GAME.ZIP  12345  Great game\r\nMISSING.ZIP  10  Not here\r\n"
                           "TOOL.ARJ  99  12-31-95 Date stamped tool\r\n"
                         : "GAME.ZIP  12345  Great game\r\n");
    tmp.write("drives/D/GAMES/GAME.ZIP", "12345");
    tmp.write("drives/D/GAMES/TOOL.ARJ", "1234567");
    tmp.write("drives/D/UTILS/README", "x");
    tmp.write("drives/D/EMPTY/FILES.BBS", "short\r\n");
  }
  void use() const { dos::set_home(tmp.path.string()); }
  std::string script() const { return tmp.read("SCRIPTS/MYCD.BBS"); }
  std::string list() const { return tmp.read("SCRIPTS/MYCD.ALL"); }
  std::string log() const { return tmp.read("LOGS/MYCD.LOG"); }
};

struct ConversionEngine : ::testing::Test {
  test::TestMachine tm;
  MemoryPlatform& m = tm.m;

  ConversionEngine() {
    set_slot(dir_settings.home_dir, ".");
    set_slot(dir_settings.cdrom_drive, "D:");
    set_slot(dir_settings.script_dir, "SCRIPTS");
    set_slot(dir_settings.log_dir, "LOGS");
    set_slot(dir_settings.descr_name, "FILES.BBS");
    m.clock_time = CalendarTime{1996, 3, 7, 9, 5, 2};
  }

  // The same job as the converter screen's run (date stamps excluded, length field skipped).
  static ConversionJob job() { return conversion_job("MYCD", 1, 1); }

  // The run through the converter screen, in its window, on a second home.
  void run_on_screen(const Home& home) {
    home.use();
    set_window(3, 2, 24, 79);
    ASSERT_EQ(run_conversion("MYCD", 1, 1), RunResult::finished) << m.dump();
  }
};

TEST_F(ConversionEngine, WritesWhatTheScreenRunWritesAndTouchesNoScreen) {
  Home engine_home;
  engine_home.use();
  const std::string screen_before = m.dump();
  RecordingReport report;
  const JobOutcome outcome = convert_cd(job(), report);

  EXPECT_EQ(outcome.end, JobEnd::finished);
  EXPECT_TRUE(outcome.skipped);
  EXPECT_EQ(report.events, (std::vector<std::string>{
                               "script_file SCRIPTS\\MYCD.BBS MYCD.BBS",
                               "script_opened",
                               "directory (TR_CDDIR)  1 D:\\GAMES",
                               "entry GAME.ZIP  5  Great game",
                               "skip file MISSING.ZIP",
                               "entry TOOL.ARJ  7  Date stamped tool",
                               "skip dir D:\\UTILS\\FILES.BBS",
                               "directory (TR_CDDIR)  3 D:\\EMPTY",
                               "finished",
                           }));
  // Three directory lines, three lines of GAMES and one of EMPTY were read.
  EXPECT_EQ(report.ticks, 7);
  EXPECT_EQ(m.dump(), screen_before);
  EXPECT_EQ(m.beeps, 0);
  EXPECT_EQ(m.slept_ms, 0);

  Home screen_home;
  run_on_screen(screen_home);
  EXPECT_EQ(engine_home.script(), screen_home.script());
  EXPECT_EQ(engine_home.list(), screen_home.list());
  EXPECT_EQ(engine_home.log(), screen_home.log());
  EXPECT_NE(engine_home.script(), "");
}

TEST_F(ConversionEngine, NothingLeftOutIsNoSkip) {
  Home home(false);
  home.use();
  RecordingReport report;
  const JobOutcome outcome = convert_cd(job(), report);
  EXPECT_EQ(outcome.end, JobEnd::finished);
  EXPECT_FALSE(outcome.skipped);
  EXPECT_EQ(home.script(), "(TR_CDDIR)  1  D:\\GAMES\r\nGAME.ZIP  5  Great game\r\n");
}

// The count a progress display divides by: every line the run takes up,
// whether its directory converts or is skipped, and no other.
TEST_F(ConversionEngine, DirectoryLinesAreCountedAsTheRunTakesThemUp) {
  struct Case {
    std::string name;
    std::string dat;
    std::optional<int> count;
  };
  const std::vector<Case> cases = {
      {"sample", "MYCD.BBS\r\nGAMES  1\r\nUTILS  2\r\nEMPTY  3\r\n", 3},
      {"lines without number", "MYCD.BBS\r\nGAMES  1\r\nUTILS\r\n\r\nEMPTY  3", 2},
      {"alternate form without path", "MYCD.BBS  AP\r\nGAMES  1  X\\xxx1.yyy\r\nUTILS  2\r\n", 1},
      {"no directory file", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Home home;
    home.use();
    if (c.dat.empty()) {
      fs::remove(home.tmp.path / "MYCD.DAT");
    } else {
      home.tmp.write("MYCD.DAT", c.dat);
    }
    EXPECT_EQ(count_directory_lines(job()), c.count);
    if (!c.count) continue;
    RecordingReport report;
    convert_cd(job(), report);
    const auto taken = std::count_if(report.events.begin(), report.events.end(), [](const std::string& e) {
      return e.starts_with("directory ") || e.starts_with("skip dir ");
    });
    EXPECT_EQ(taken, *c.count);
  }
}

// A failed open asks the report; its answer alone decides how the run ends.
TEST_F(ConversionEngine, FailedOpenIsAnsweredByTheReport) {
  struct Case {
    std::string name;
    std::function<void(ConversionJob&, Home&)> spoil;
    OpenAnswer answer;
    JobEnd end;
    std::vector<std::string> events;
  };
  const std::vector<Case> cases = {
      {"no log folder, abort", [](ConversionJob& j, Home&) { j.log_dir = "NOLOGS"; },
       OpenAnswer::abort, JobEnd::aborted, {"open_failed 0 NOLOGS\\MYCD.LOG"}},
      {"no directory file, abort", [](ConversionJob&, Home& h) { fs::remove(h.tmp.path / "MYCD.DAT"); },
       OpenAnswer::abort, JobEnd::aborted, {"open_failed 2 .\\MYCD.DAT"}},
      {"no directory file, go on",
       [](ConversionJob&, Home& h) { fs::remove(h.tmp.path / "MYCD.DAT"); }, OpenAnswer::go_on,
       JobEnd::failed, {"open_failed 2 .\\MYCD.DAT", "finished could not open file .\\MYCD.DAT"}},
      {"no script folder, left without choice",
       [](ConversionJob& j, Home&) { j.script_dir = "NOSCRIPTS"; }, OpenAnswer::no_choice,
       JobEnd::failed,
       {"open_failed 1 NOSCRIPTS\\MYCD.ALL", "script_file NOSCRIPTS\\MYCD.BBS MYCD.BBS",
        "open_failed 3 NOSCRIPTS\\MYCD.BBS", "finished could not create file NOSCRIPTS\\MYCD.BBS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Home home;
    home.use();
    ConversionJob j = job();
    c.spoil(j, home);
    RecordingReport report;
    report.answer = c.answer;
    EXPECT_EQ(convert_cd(j, report).end, c.end);
    EXPECT_EQ(report.events, c.events);
    // Nothing was appended: neither a script file nor a list is left made.
    EXPECT_FALSE(home.tmp.exists("SCRIPTS/MYCD.BBS"));
    EXPECT_FALSE(home.tmp.exists("SCRIPTS/MYCD.ALL"));
  }
}

// Another run's hold on a file: its own open of the file, locked.
struct HeldFile {
  int fd = -1;
  explicit HeldFile(const fs::path& p) {
    fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) throw std::runtime_error("cannot hold " + p.string());
  }
  ~HeldFile() { ::close(fd); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
};

// A file another run holds is a file that cannot be created: the same
// question, nothing written to it, and Continue goes on without it. A log
// is written beside the older one and takes its name only when whole, so
// one another run holds is no obstacle.
TEST_F(ConversionEngine, FileAnotherRunHoldsIsOneThatCannotBeCreated) {
  const std::string games = "(TR_CDDIR)  1  D:\\GAMES\r\nGAME.ZIP  5  Great game\r\n";
  struct Case {
    const char* held;
    std::vector<std::string> events;
    std::string script;
  };
  const Case cases[] = {
      {"LOGS/MYCD.LOG",
       {"script_file SCRIPTS\\MYCD.BBS MYCD.BBS", "script_opened", "directory (TR_CDDIR)  1 D:\\GAMES",
        "entry GAME.ZIP  5  Great game", "finished"},
       games},
      {"SCRIPTS/MYCD.ALL",
       {"open_failed 1 SCRIPTS\\MYCD.ALL", "script_file SCRIPTS\\MYCD.BBS MYCD.BBS", "script_opened",
        "directory (TR_CDDIR)  1 D:\\GAMES", "entry GAME.ZIP  5  Great game", "finished"},
       games},
      {"SCRIPTS/MYCD.BBS",
       {"script_file SCRIPTS\\MYCD.BBS MYCD.BBS", "open_failed 3 SCRIPTS\\MYCD.BBS",
        "finished could not create file SCRIPTS\\MYCD.BBS"},
       "held by another run\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    Home home(false);
    home.use();
    home.tmp.write(c.held, "held by another run\r\n");
    HeldFile hold(home.tmp.path / c.held);
    RecordingReport report;
    convert_cd(job(), report);
    EXPECT_EQ(report.events, c.events);
    std::string held(4096, '\0');
    held.resize(static_cast<std::size_t>(std::max<ssize_t>(0, ::pread(hold.fd, held.data(), held.size(), 0))));
    EXPECT_EQ(held, "held by another run\r\n") << "nothing is written to a held file";
    EXPECT_EQ(home.script(), c.script);
  }
}

// What an earlier conversion left, for a run that replaces it.
const std::string older_script = "(TR_CDDIR)  1  D:\\OLD\r\nOLD.ZIP  1  an older conversion\r\n";
const std::string older_list = "1  |OLD.ZIP      1       an older list\r\n";

// The names in a folder, so that a temporary file left behind shows.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The files of the sample conversion as a run that appends writes them into
// a home that had none.
struct Conversion {
  std::string script, list, log;
};
Conversion sample_conversion(const ConversionJob& j) {
  Home home;
  home.use();
  RecordingReport report;
  EXPECT_EQ(convert_cd(j, report).end, JobEnd::finished);
  return {home.script(), home.list(), home.log()};
}

ConversionJob replacing(ConversionJob j) {
  j.replace_outputs = true;
  return j;
}

// A run that replaces leaves exactly its own conversion, however often it
// runs, and nothing beside it; a script file that is a link stays one.
TEST_F(ConversionEngine, FinishedReplacingRunLeavesExactlyItsConversion) {
  const Conversion fresh = sample_conversion(job());
  ASSERT_NE(fresh.script, "");
  ASSERT_NE(fresh.list, "");
  Home home;
  home.use();
  home.tmp.write("SCRIPTS/MYCD.BBS", older_script);
  home.tmp.write("SCRIPTS/MYCD.ALL", older_list);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    RecordingReport report;
    EXPECT_EQ(convert_cd(replacing(job()), report).end, JobEnd::finished);
    EXPECT_EQ(report.events.back(), "finished");
    EXPECT_EQ(home.script(), fresh.script);
    EXPECT_EQ(home.list(), fresh.list);
    EXPECT_EQ(home.log(), fresh.log);
    EXPECT_EQ(names_in(home.tmp.path / "SCRIPTS"), (std::vector<std::string>{"MYCD.ALL", "MYCD.BBS"}));
  }

  Home linked;
  linked.use();
  linked.tmp.write("KEPT/MYCD.BBS", older_script);
  fs::create_symlink(linked.tmp.path / "KEPT/MYCD.BBS", linked.tmp.path / "SCRIPTS/MYCD.BBS");
  RecordingReport report;
  EXPECT_EQ(convert_cd(replacing(job()), report).end, JobEnd::finished);
  EXPECT_TRUE(fs::is_symlink(linked.tmp.path / "SCRIPTS/MYCD.BBS"));
  EXPECT_EQ(linked.tmp.read("KEPT/MYCD.BBS"), fresh.script);
  EXPECT_EQ(names_in(linked.tmp.path / "KEPT"), std::vector<std::string>{"MYCD.BBS"});
}

// A run that replaces and does not finish leaves the older script file and
// list byte for byte, wherever a read, a write or a close fails (each in
// turn, up to the first place past the run's last call, the replacement
// itself included) and wherever a termination signal comes; its log says so.
TEST_F(ConversionEngine, UnfinishedReplacingRunLeavesTheOlderFilesAsTheyWere) {
  const Conversion fresh = sample_conversion(job());
  auto expect_older = [](const Home& home) {
    EXPECT_EQ(home.script(), older_script);
    EXPECT_EQ(home.list(), older_list);
    EXPECT_EQ(names_in(home.tmp.path / "SCRIPTS"), (std::vector<std::string>{"MYCD.ALL", "MYCD.BBS"}));
  };
  // Once the script file was open, a log that could still be written to the
  // end says that nothing went in.
  auto expect_logged = [](const Home& home, const RecordingReport& report) {
    const std::string log = home.log();
    const auto& events = report.events;
    if (std::find(events.begin(), events.end(), "script_opened") == events.end()) return false;
    if (!log.ends_with(log_footer)) return false;
    EXPECT_NE(log.find("\r\nERROR conversion not appended\r\n\r\nStop conversion  : "), std::string::npos) << log;
    return true;
  };

  for (const char* kind : {"read", "write", "close"}) {
    SCOPED_TRACE(kind);
    int logged = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE(n);
      ASSERT_LT(n, 500) << "the run never got past its faults";
      dos::Faults faults;
      (std::string(kind) == "read" ? faults.fail_read_at : std::string(kind) == "write" ? faults.fail_write_at
                                                                                          : faults.fail_close_at) = n;
      Home home;
      home.use();
      home.tmp.write("SCRIPTS/MYCD.BBS", older_script);
      home.tmp.write("SCRIPTS/MYCD.ALL", older_list);
      int struck = 0;
      dos::set_critical_error_hook([&](int code) { struck += code == faults.error_code; });
      dos::inject_faults(faults);
      RecordingReport report;
      const JobEnd end = convert_cd(replacing(job()), report).end;
      dos::clear_faults();
      dos::set_critical_error_hook(nullptr);
      if (struck == 0) {
        EXPECT_EQ(end, JobEnd::finished);
        EXPECT_EQ(home.script(), fresh.script);
        EXPECT_EQ(home.list(), fresh.list);
        EXPECT_GT(logged, 0);
        break;
      }
      EXPECT_EQ(end, JobEnd::failed);
      expect_older(home);
      logged += expect_logged(home, report);
    }
  }

  // A termination signal at each step of the run.
  struct SignalAtTick : RecordingReport {
    int ticks_left = 0;
    void tick() override {
      if (--ticks_left == 0) throw Terminated{15};
    }
  };
  for (int n = 1; n <= 7; ++n) {
    SCOPED_TRACE(testing::Message() << "signal at step " << n);
    Home home;
    home.use();
    home.tmp.write("SCRIPTS/MYCD.BBS", older_script);
    home.tmp.write("SCRIPTS/MYCD.ALL", older_list);
    SignalAtTick report;
    report.ticks_left = n;
    EXPECT_THROW(convert_cd(replacing(job()), report), Terminated);
    expect_older(home);
    EXPECT_TRUE(expect_logged(home, report));
  }
}

// A run that replaces still refuses a file another run holds, and a list
// that is one of its own files, and writes nothing to either.
// The script file and the list go to the disk in blocks of 64 KiB: past
// them a conversion is still whole, and one whose write fails at any block
// (while the run goes on or at its end) stops there and leaves both as they
// were, the log saying so.
TEST_F(ConversionEngine, ConversionPastAWriteBlockIsWholeOrAsItWas) {
  Home home(false);
  home.tmp.write("MYCD.DAT", "MYCD.BBS\r\nBIG  1\r\n");
  constexpr int entries = 2000;
  std::string bbs, script = older_script + "(TR_CDDIR)  1  D:\\BIG\r\n", list = older_list;
  for (int e = 0; e < entries; ++e) {
    const std::string number = std::to_string(10000 + e).substr(1);
    const std::string name = "F" + number + ".ZIP";
    // Lines of changing length, so that they cross the blocks' ends anywhere.
    const std::string description = "File " + number + " " + std::string(30 + e % 29, 'x');
    bbs += name + "  1  " + description + "\r\n";
    script += name + "  1  " + description + "\r\n";
    list += "1  |" + name + "    1       " + description + "\r\n";
    home.tmp.write("drives/D/BIG/" + name, "x");
  }
  home.tmp.write("drives/D/BIG/FILES.BBS", bbs);
  ASSERT_GT(script.size(), 2u * 64u * 1024u);
  ASSERT_GT(list.size(), 2u * 64u * 1024u);
  home.use();

  int stopped_short = 0;
  for (int n = 0;; ++n) {
    SCOPED_TRACE(n);
    ASSERT_LT(n, 100) << "the run never got past its faults";
    home.tmp.write("SCRIPTS/MYCD.BBS", older_script);
    home.tmp.write("SCRIPTS/MYCD.ALL", older_list);
    fs::remove(home.tmp.path / "LOGS/MYCD.LOG");
    int struck = 0;
    dos::set_critical_error_hook([&](int) { ++struck; });
    dos::inject_faults(dos::Faults{.fail_write_at = n});
    RecordingReport report;
    const JobEnd end = convert_cd(job(), report).end;
    dos::clear_faults();
    dos::set_critical_error_hook(nullptr);
    if (struck == 0) {
      EXPECT_EQ(end, JobEnd::finished);
      EXPECT_EQ(home.script(), script);
      EXPECT_EQ(home.list(), list);
      if (n == 0) continue;
      break;
    }
    EXPECT_EQ(end, JobEnd::failed);
    EXPECT_EQ(home.script(), older_script);
    EXPECT_EQ(home.list(), older_list);
    if (report.events.back() != "finished could not write file SCRIPTS\\MYCD.BBS (not appended)") continue;
    const std::string log = home.log();
    EXPECT_NE(log.find(" ERROR could not write file SCRIPTS\\MYCD.BBS \r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nERROR conversion not appended\r\n"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with(log_footer)) << log;
    const auto entered = std::count_if(report.events.begin(), report.events.end(),
                                       [](const std::string& event) { return event.starts_with("entry "); });
    stopped_short += entered < entries;
  }
  // The script file's blocks that fail before the last one stop the run.
  EXPECT_EQ(stopped_short, 2);
}

TEST_F(ConversionEngine, ReplacingRunRefusesHeldAndOwnFiles) {
  const std::string games = "(TR_CDDIR)  1  D:\\GAMES\r\nGAME.ZIP  5  Great game\r\n";
  {
    Home home(false);
    home.use();
    home.tmp.write("SCRIPTS/MYCD.BBS", "held by another run\r\n");
    HeldFile hold(home.tmp.path / "SCRIPTS/MYCD.BBS");
    ConversionJob j = job();
    j.replace_outputs = true;
    RecordingReport report;
    EXPECT_EQ(convert_cd(j, report).end, JobEnd::failed);
    EXPECT_EQ(home.script(), "held by another run\r\n");
  }
  {
    // A list that is the directory file by a link stays whole.
    Home home(false);
    home.use();
    const std::string dat = home.tmp.read("MYCD.DAT");
    fs::create_symlink(home.tmp.path / "MYCD.DAT", home.tmp.path / "SCRIPTS/MYCD.ALL");
    ConversionJob j = job();
    j.replace_outputs = true;
    RecordingReport report;
    report.answer = OpenAnswer::go_on;
    convert_cd(j, report);
    EXPECT_EQ(report.events.at(0), "open_failed 1 SCRIPTS\\MYCD.ALL");
    EXPECT_EQ(home.tmp.read("MYCD.DAT"), dat);
    EXPECT_EQ(home.script(), games);
  }
}

// The script file is refused when it is one of the run's own files, however
// its name reaches it; the file stays as it was.
TEST_F(ConversionEngine, ScriptFileThatIsOneOfTheRunsOwnFilesIsRefused) {
  struct Case {
    const char* name;
    std::string header;                     // script file named by the directory file
    std::string script_dir;
    std::function<void(Home&)> prepare;
    std::string own;                        // the file that must stay untouched
  };
  const Case cases[] = {
      {"the directory file", "MYCD.DAT", ".", [](Home&) {}, "MYCD.DAT"},
      {"the directory file by a link", "ALIAS.BBS", "SCRIPTS",
       [](Home& h) { fs::create_symlink(h.tmp.path / "MYCD.DAT", h.tmp.path / "SCRIPTS/ALIAS.BBS"); },
       "MYCD.DAT"},
      {"its rewrite", "MYCD.TMP", ".", [](Home& h) { h.tmp.write("MYCD.TMP", "rewrite\r\n"); }, "MYCD.TMP"},
      {"the log", "MYCD.LOG", "LOGS", [](Home&) {}, "LOGS/MYCD.LOG"},
      {"the list", "MYCD.ALL", "SCRIPTS", [](Home& h) { h.tmp.write("SCRIPTS/MYCD.ALL", "list\r\n"); },
       "SCRIPTS/MYCD.ALL"},
      {"a settings file", "VLMDIRS.INI", ".", [](Home& h) { h.tmp.write("vlmdirs.ini", "settings"); },
       "vlmdirs.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Home home(false);
    home.use();
    home.tmp.write("MYCD.DAT", c.header + "\r\nGAMES  1\r\n");
    c.prepare(home);
    ConversionJob j = job();
    j.script_dir = c.script_dir;
    j.settings_files = {(home.tmp.path / "vlmdirs.ini").string(), (home.tmp.path / "vlmcolor.ini").string()};
    const std::string before = home.tmp.read(c.own);
    RecordingReport report;
    report.answer = OpenAnswer::go_on;
    EXPECT_EQ(convert_cd(j, report).end, JobEnd::failed);
    const std::string path = join_dos_path(c.script_dir, c.header);
    EXPECT_EQ(report.events.back(), "finished could not create file " + path);
    // The log is this run's own; every other file is as it was.
    if (std::string(c.own) != "LOGS/MYCD.LOG") {
      EXPECT_EQ(home.tmp.read(c.own), before);
    }
    EXPECT_EQ(home.tmp.read(c.own).find("(TR_CDDIR)"), std::string::npos) << home.tmp.read(c.own);
  }
}

// A failed run tells its report that nothing was appended; a script file
// and a list it made are gone again, older ones (empty ones too) stay.
TEST_F(ConversionEngine, FailedRunReportsThatNothingWasAppended) {
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older ? "older files" : "first conversion");
    Home home(false);
    home.use();
    if (older) {
      home.tmp.write("SCRIPTS/MYCD.BBS", "");
      home.tmp.write("SCRIPTS/MYCD.ALL", "an older list\r\n");
    }
    dos::inject_faults(dos::Faults{.fail_close_at = 1});
    RecordingReport report;
    EXPECT_EQ(convert_cd(job(), report).end, JobEnd::failed);
    dos::clear_faults();
    EXPECT_EQ(report.events.back(), "finished could not write file SCRIPTS\\MYCD.BBS (not appended)");
    EXPECT_EQ(home.tmp.exists("SCRIPTS/MYCD.BBS"), older);
    EXPECT_EQ(home.tmp.exists("SCRIPTS/MYCD.ALL"), older);
    if (older) {
      EXPECT_EQ(home.list(), "an older list\r\n");
    }

    // Nothing converted at all: a directory file that cannot be opened.
    fs::remove(home.tmp.path / "MYCD.DAT");
    EXPECT_EQ(convert_cd(job(), report).end, JobEnd::failed);
    EXPECT_EQ(home.tmp.exists("SCRIPTS/MYCD.ALL"), older);
  }
}

// The events of a run that only skip, for the tests of what is not there.
std::vector<std::string> without_frame(std::vector<std::string> events) {
  std::erase_if(events, [](const std::string& e) {
    return e.starts_with("script_file") || e == "script_opened" || e == "finished";
  });
  return events;
}

// A data file whose name a DOS program could not open (a device name, a
// name that is not 8.3) is not there, even where the host has such a file:
// reported as no file name, logged as any missing file.
TEST_F(ConversionEngine, DataFileNamesDosCannotOpenAreNotFileNames) {
  Home home(false);
  home.tmp.write("drives/D/GAMES/FILES.BBS",
                 "CON  1  console\r\nNUL.ZIP  1  null\r\nABCDEFGHI.ZI  1  nine\r\n"
                 "A.ZIPX  1  four\r\nGAME.ZIP  1  Great game\r\n");
  for (const char* name : {"CON", "NUL.ZIP", "ABCDEFGHI.ZI", "A.ZIPX"}) home.tmp.write(std::string("drives/D/GAMES/") + name, "x");
  home.use();
  RecordingReport report;
  convert_cd(job(), report);
  EXPECT_EQ(without_frame(report.events),
            (std::vector<std::string>{"directory (TR_CDDIR)  1 D:\\GAMES", "skip name CON", "skip name NUL.ZIP",
                                      "skip name ABCDEFGHI.ZI", "skip name A.ZIPX", "entry GAME.ZIP  5  Great game"}));
  EXPECT_NE(home.log().find(" ERROR File NUL.ZIP doesn't exist on CD, skip file \r\n"), std::string::npos);
}

// Links out of the drive lead nowhere: a data file, a directory of the
// directory file and an alternate description path through one are missing.
TEST_F(ConversionEngine, LinksOutOfTheDriveAreMissing) {
  Home home(false);
  home.tmp.write("outside/secret.txt", "secret");
  home.tmp.write("outside/FILES.BBS", "SECRET.TXT  1  secret\r\n");
  home.tmp.write("outside/ALT", "GAME.ZIP  1  Alternate\r\n");
  const fs::path d = home.tmp.path / "drives" / "D";
  fs::create_symlink(home.tmp.path / "outside" / "secret.txt", d / "GAMES" / "PASSWD.TXT");
  fs::create_directory_symlink("../../outside", d / "ESCAPE");
  fs::create_directory_symlink("GAMES", d / "INSIDE");
  home.tmp.write("drives/D/GAMES/FILES.BBS", "PASSWD.TXT  1  host file\r\nGAME.ZIP  1  Great game\r\n");
  home.tmp.write("MYCD.DAT", "MYCD.BBS\r\nGAMES  1\r\nESCAPE  2\r\nINSIDE  3\r\n");
  home.use();
  RecordingReport report;
  convert_cd(job(), report);
  EXPECT_EQ(without_frame(report.events),
            (std::vector<std::string>{"directory (TR_CDDIR)  1 D:\\GAMES", "skip file PASSWD.TXT",
                                      "entry GAME.ZIP  5  Great game", "skip dir D:\\ESCAPE\\FILES.BBS",
                                      "directory (TR_CDDIR)  3 D:\\INSIDE", "skip file PASSWD.TXT",
                                      "entry GAME.ZIP  5  Great game"}));
  EXPECT_EQ(home.script().find("secret"), std::string::npos);

  home.tmp.write("MYCD.DAT", "MYCD.BBS  AP\r\nGAMES  1  D:\\ESCAPE\\ALT\r\nGAMES  2  outside\\ALT\r\n");
  RecordingReport alternate;
  convert_cd(job(), alternate);
  EXPECT_EQ(without_frame(alternate.events),
            (std::vector<std::string>{"skip dir D:\\ESCAPE\\ALT", "directory (TR_CDDIR)  2 D:\\GAMES",
                                      "entry GAME.ZIP  5  Alternate"}));
}

// On a CD-ROM setting that names no drive of the drive table nothing is
// found, though the same folder is reachable as a host path.
TEST_F(ConversionEngine, CdRomSettingOffTheDriveTableFindsNothing) {
  Home home(false);
  home.use();
  for (const char* drive : {"drives\\D", "Q:", "/"}) {
    SCOPED_TRACE(drive);
    set_slot(dir_settings.cdrom_drive, drive);
    RecordingReport report;
    convert_cd(job(), report);
    const std::string descr = join_dos_path(join_dos_path(drive, "GAMES"), "FILES.BBS");
    EXPECT_EQ(without_frame(report.events), (std::vector<std::string>{"skip dir " + descr}));
  }
}

}  // namespace
}  // namespace vlm
