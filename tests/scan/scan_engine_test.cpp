// The scan and the alternate rewrite on their own: recording reports
// instead of the screens, the same directory file as through the screens.
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "scan/alternate_rewrite.h"
#include "scan/directory_file.h"
#include "scan/directory_scan.h"
#include "scan/screens/scanner_screen.h"
#include "support/unprivileged.h"
#include "support/working_screen_fixture.h"
#include "testkit/dos_confinement.h"

namespace vlm::test {
namespace {

namespace fs = std::filesystem;

class RecordingScan : public ScanReport {
 public:
  std::vector<std::string> events;
  int ticks = 0;

  void tick() override { ++ticks; }
  void listed(const std::string& line) override { events.push_back("listed " + line); }
  void skipped(ScanSkip why, const std::string& path, const dos::Failure&) override {
    events.push_back("skip " + std::string(skip_reason(why)) + " " + path);
  }
  void started() override { events.push_back("started"); }
  void failed(ScanFailure why, const std::string& path, const dos::Failure&) override {
    events.push_back("failed " + std::to_string(static_cast<int>(why)) + " " + path);
  }
  void finished() override { events.push_back("finished"); }
};

class RecordingRewrite : public RewriteReport {
 public:
  std::vector<std::string> events;

  void written(const std::string& line) override { events.push_back("written " + line); }
  void failed(const RewriteFailure& failure) override {
    events.push_back("failed " + std::to_string(static_cast<int>(failure.kind)) + " " + failure.path +
                     " " + std::to_string(failure.line));
  }
};

struct ScanEngine : WorkingScreenTest {
  void disc(const std::string& relative) const { home.write("drives/D/" + relative, "x\r\n"); }
  // GAMES and GAMES\ARCADE with description files, UTILS without, and a link
  // from GAMES back to the root.
  void sample_disc() const {
    disc("FILES.BBS");
    disc("GAMES/FILES.BBS");
    disc("GAMES/ARCADE/FILES.BBS");
    disc("UTILS/README");
    fs::create_directory_symlink("..", home.path / "drives" / "D" / "GAMES" / "B");
  }
  std::string dat() const { return home.read("MYCD.DAT"); }
};

TEST_F(ScanEngine, WritesWhatTheScannerScreenWritesAndTouchesNoScreen) {
  sample_disc();
  const std::string screen_before = m.dump();
  RecordingScan report;
  const JobOutcome outcome = scan_cd(scan_job("MYCD", "MYCD.BBS"), report);

  EXPECT_EQ(outcome.end, JobEnd::finished);
  EXPECT_TRUE(outcome.skipped);
  EXPECT_EQ(report.events, (std::vector<std::string>{"started", "listed GAMES  1",
                                                      "listed GAMES\\ARCADE  2", "skip loop GAMES\\B",
                                                      "finished"}));
  // Root: . .. GAMES UTILS; GAMES: . .. ARCADE B; ARCADE: . ..; UTILS: . .. README
  EXPECT_EQ(report.ticks, 13);
  EXPECT_EQ(m.dump(), screen_before);
  EXPECT_EQ(m.beeps, 0);
  const std::string by_engine = dat();
  EXPECT_EQ(by_engine, "MYCD.BBS\r\nGAMES  1\r\nGAMES\\ARCADE  2\r\n");

  fs::remove(home.path / "MYCD.DAT");
  m.type("mycd\r");
  m.push_key(keys::enter);  // Start Dir-Scan
  EXPECT_THROW(directory_scanner(cd_name), KeyScriptExhausted) << m.dump();
  EXPECT_EQ(dat(), by_engine);
}

// A loop is caught where it closes, also where a directory entered by its
// own name closes it: here only because a link led the walk down to its
// parent. L1 leads to X\A, whose link L2 leads up to X; so X\A below
// L1\L2 is L1 itself, and X below X\A\L2 is X. Whichever way the opens go
// and whatever the listing tells of entry types.
TEST_F(ScanEngine, LoopsAreCaughtWhereTheyClose) {
  const fs::path root = home.path / "drives" / "D";
  fs::create_directories(root / "X" / "A");
  fs::create_directory_symlink("X/A", root / "L1");
  fs::create_directory_symlink("..", root / "X" / "A" / "L2");
  disc("X/A/FILES.BBS");
  for (const bool walk : {false, true}) {
    for (const bool types_hidden : {false, true}) {
      const dos::ConfinementMode mode(walk);
      std::optional<dos::UnknownEntryTypes> hidden;
      if (types_hidden) hidden.emplace();
      RecordingScan report;
      ASSERT_EQ(scan_cd(scan_job("MYCD", "MYCD.BBS"), report).end, JobEnd::finished);
      EXPECT_EQ(report.events, (std::vector<std::string>{"started", "listed L1  1", "skip loop L1\\L2\\A",
                                                          "listed X\\A  2", "skip loop X\\A\\L2", "finished"}))
          << "walk " << walk << ", types hidden " << types_hidden;
    }
  }
}

// A mount of the disc's root inside it is a loop too, though the listing
// shows a plain directory there. Needs a mount namespace of its own (root,
// or a host that allows them); skipped where there is none.
TEST_F(ScanEngine, AMountOfAnAncestorIsALoop) {
  const fs::path root = home.path / "drives" / "D";
  fs::create_directories(root / "A" / "M");
  disc("A/FILES.BBS");
  disc("B/FILES.BBS");
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::string said = "no mount namespace";
    if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        ::mount(root.c_str(), (root / "A" / "M").c_str(), nullptr, MS_BIND, nullptr) == 0) {
      RecordingScan report;
      scan_cd(scan_job("MYCD", "MYCD.BBS"), report);
      said.clear();
      for (const std::string& e : report.events) said += e + "\n";
    }
    const bool sent = ::write(pipe_fds[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  if (said == "no mount namespace") GTEST_SKIP() << said;
  EXPECT_EQ(said, "started\nlisted A  1\nskip loop A\\M\nlisted B  2\nfinished\n");
}

// A scan killed on its way leaves its temporary file; the next one removes
// it, and leaves one whose writer still holds it.
TEST_F(ScanEngine, TemporaryFilesOfAKilledScanGo) {
  sample_disc();
  home.write("MYCD.DAT.4242-1.tmp", "GAMES  1\r\n");
  std::string held_path;
  dos::File held = dos::create_beside("MYCD.DAT", held_path);
  ASSERT_TRUE(held);
  RecordingScan report;
  ASSERT_EQ(scan_cd(scan_job("MYCD", "MYCD.BBS"), report).end, JobEnd::finished);
  EXPECT_FALSE(home.exists("MYCD.DAT.4242-1.tmp"));
  EXPECT_TRUE(fs::exists(dos::resolve(held_path).value()));
}

TEST_F(ScanEngine, FailuresKeepTheOlderFile) {
  struct Case {
    std::string name;
    ScanJob job;
    std::string event;
  };
  sample_disc();
  ScanJob unnamed = scan_job(" ", "");
  ScanJob no_drive = scan_job("MYCD", "MYCD.BBS");
  no_drive.cdrom_drive = "Q:";
  ScanJob no_home = scan_job("MYCD", "MYCD.BBS");
  no_home.home = (home.path / "missing").string();
  const std::vector<Case> cases = {
      {"no CD name", unnamed, "failed 0 "},
      {"drive without entry", no_drive, "failed 1 Q:"},
      {"home that is not there", no_home, "failed 2 " + no_home.home + "\\MYCD.DAT"},
  };
  home.write("MYCD.DAT", "OLD\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingScan report;
    EXPECT_EQ(scan_cd(c.job, report).end, JobEnd::failed);
    EXPECT_EQ(report.events, std::vector<std::string>{c.event});
    EXPECT_EQ(dat(), "OLD\r\n");
  }
}

TEST_F(ScanEngine, RewriteWritesWhatTheAlternateScreenWritesAndTouchesNoScreen) {
  const std::string plain = "MYCD.BBS\r\nGAMES  5\r\nUTILS  9\r\n";
  home.write("MYCD.DAT", plain);
  const std::string screen_before = m.dump();
  RecordingRewrite report;
  const JobOutcome outcome = rewrite_alternate(rewrite_job("MYCD", "D:\\DESCR"), report);

  EXPECT_EQ(outcome.end, JobEnd::finished);
  EXPECT_FALSE(outcome.skipped);
  EXPECT_EQ(report.events,
            (std::vector<std::string>{"written MYCD.BBS  AP", "written GAMES  5  D:\\DESCR\\xxx1.yyy",
                                      "written UTILS  9  D:\\DESCR\\xxx2.yyy"}));
  EXPECT_EQ(m.dump(), screen_before);
  EXPECT_EQ(m.beeps, 0);
  const std::string by_engine = dat();
  EXPECT_FALSE(home.exists("MYCD.TMP"));

  home.write("MYCD.DAT", plain);
  set_window(3, 2, 24, 79);
  append_descriptions("MYCD", "D:\\DESCR");
  EXPECT_EQ(dat(), by_engine);
}

TEST_F(ScanEngine, RewriteFailuresLeaveTheDirectoryFile) {
  struct Case {
    std::string name;
    bool exists;
    std::string dat;
    std::string alt_path;
    std::string event;
  };
  const std::string too_long = "MYCD.BBS\r\n" + std::string(240, 'L') + "  1\r\n";
  std::string too_many = "MYCD.BBS\r\n";
  for (int n = 1; n <= last_dir_number + 1; ++n) too_many += "D  " + std::to_string(n) + "\r\n";
  const std::vector<Case> cases = {
      {"no alternate path", true, "MYCD.BBS\r\n", "", "failed 0  0"},
      {"no directory file", false, "", "X", "failed 1 .\\MYCD.DAT 0"},
      {"empty directory file", true, "", "X", "failed 4 .\\MYCD.DAT 0"},
      {"line that would grow too long", true, too_long, "X", "failed 5 .\\MYCD.DAT 2"},
      {"more lines than the counter holds", true, too_many, "X", "failed 8 .\\MYCD.DAT 32769"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(home.path / "MYCD.DAT");
    if (c.exists) home.write("MYCD.DAT", c.dat);
    RecordingRewrite report;
    EXPECT_EQ(rewrite_alternate(rewrite_job("MYCD", c.alt_path), report).end, JobEnd::failed);
    ASSERT_FALSE(report.events.empty());
    EXPECT_EQ(report.events.back(), c.event);
    EXPECT_EQ(home.exists("MYCD.DAT"), c.exists);
    EXPECT_EQ(dat(), c.dat);
    EXPECT_FALSE(home.exists("MYCD.TMP"));
  }
}

// As many lines as the counter holds still take their names.
TEST_F(ScanEngine, RewriteNamesUpToTheCountersLastNumber) {
  std::string dat_text = "MYCD.BBS\r\n";
  for (int n = 1; n <= last_dir_number; ++n) dat_text += "D  " + std::to_string(n) + "\r\n";
  home.write("MYCD.DAT", dat_text);
  RecordingRewrite report;
  EXPECT_EQ(rewrite_alternate(rewrite_job("MYCD", "X"), report).end, JobEnd::finished);
  EXPECT_TRUE(dat().ends_with("\r\nD  32767  X\\xxx32767.yyy\r\n")) << dat().substr(dat().size() - 60);
}

// Names in a folder, sorted.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A sysop may keep the directory file elsewhere and link it into the home:
// the scan and the rewrite replace the file the link leads to, keep the
// link, and leave no temporary file anywhere.
TEST_F(ScanEngine, DirectoryFileThatIsALinkStaysALink) {
  sample_disc();
  home.write("shared/cd.dat", "OLD\r\n");
  fs::create_symlink("shared/cd.dat", home.path / "MYCD.DAT");
  const std::vector<std::string> home_names = names_in(home.path);

  RecordingScan scan;
  ASSERT_EQ(scan_cd(scan_job("MYCD", "MYCD.BBS"), scan).end, JobEnd::finished);
  EXPECT_TRUE(fs::is_symlink(home.path / "MYCD.DAT"));
  EXPECT_EQ(home.read("shared/cd.dat"), "MYCD.BBS\r\nGAMES  1\r\nGAMES\\ARCADE  2\r\n");

  RecordingRewrite rewrite;
  ASSERT_EQ(rewrite_alternate(rewrite_job("MYCD", "D:\\DESCR"), rewrite).end, JobEnd::finished);
  EXPECT_TRUE(fs::is_symlink(home.path / "MYCD.DAT"));
  EXPECT_EQ(home.read("shared/cd.dat"),
            "MYCD.BBS  AP\r\nGAMES  1  D:\\DESCR\\xxx1.yyy\r\nGAMES\\ARCADE  2  D:\\DESCR\\xxx2.yyy\r\n");
  EXPECT_EQ(names_in(home.path), home_names);
  EXPECT_EQ(names_in(home.path / "shared"), std::vector<std::string>{"cd.dat"});
}

// With a short description-file name the paths stay within what the walk
// holds, and the directory line's limit (249 characters with its line end,
// what the converter reads) is the one that binds.
TEST_F(ScanEngine, DirectoryLineLimitBindsWithAShortDescriptionFileName) {
  set_slot(dir_settings.descr_name, "F");
  // A00 to A98 take the numbers up to 99, so the deep lines carry three digits.
  for (int n = 0; n < 99; ++n) disc((n < 10 ? "A0" : "A") + std::to_string(n) + "/F");
  std::string rel;
  for (int level = 0; level < 27; ++level) {
    rel += (rel.empty() ? "" : "/") + std::string("AAAAAAAA");
    disc(rel + "/F");
  }
  disc(rel + "/B/F");  // one level more: its line would be 251 characters
  disc("ZZ/F");
  std::string dos_rel = rel;
  std::replace(dos_rel.begin(), dos_rel.end(), '/', '\\');
  ASSERT_EQ(dos_rel.size(), 242u);

  RecordingScan report;
  ASSERT_EQ(scan_cd(scan_job("MYCD", "MYCD.BBS"), report).end, JobEnd::finished);
  const std::string deepest = dos_rel + "  126\r\n";
  ASSERT_EQ(deepest.size(), dir_line_limit);
  const std::string file = dat();
  EXPECT_NE(file.find("\n" + deepest), std::string::npos) << "a line of exactly the limit is listed";
  EXPECT_TRUE(file.ends_with(deepest + "ZZ  127\r\n")) << file.substr(file.size() - 300);
  EXPECT_NE(std::find(report.events.begin(), report.events.end(), "skip path too long " + dos_rel + "\\B"),
            report.events.end());
}

// The counter holds 32767: the walk starts two short of it here, so the
// third directory with a description file is the first past it.
TEST_F(ScanEngine, NoDirectoryNumberPastTheCounter) {
  for (const char* dir : {"A", "B", "C", "C/D", "E"}) disc(std::string(dir) + "/FILES.BBS");
  dos::File out = dos::open("WALK.DAT", dos::Mode::write);
  ASSERT_TRUE(out);
  RecordingScan report;
  int number = last_dir_number - 1;
  EXPECT_TRUE(walk_directory("D:", "FILES.BBS", out, number, report));
  ASSERT_TRUE(out.close());
  EXPECT_EQ(home.read("WALK.DAT"), "A  32766\r\nB  32767\r\n");
  EXPECT_EQ(report.events, (std::vector<std::string>{"listed A  32766", "listed B  32767",
                                                      "skip more than 32767 directories C"}));
}

// A directory listed for a visitor's sake alone is named as the first past
// the counter too, not passed over in silence.
TEST_F(ScanEngine, ADirectoryAVisitorWantsPastTheCounterIsNamed) {
  struct WantsV : ScanVisitor {
    bool visit(dos::Directory&, const std::string& path, bool described, int) override {
      return described || path.ends_with("\\V");
    }
    bool would_list(dos::Directory&, const std::string& path) override { return path.ends_with("\\V"); }
  } visitor;
  for (const char* dir : {"A", "B"}) disc(std::string(dir) + "/FILES.BBS");
  disc("V/GAME.ZIP");
  disc("W/GAME.ZIP");
  dos::File out = dos::open("WALK.DAT", dos::Mode::write);
  ASSERT_TRUE(out);
  RecordingScan report;
  int number = last_dir_number - 1;
  EXPECT_TRUE(walk_directory("D:", "FILES.BBS", out, number, report, &visitor));
  ASSERT_TRUE(out.close());
  EXPECT_EQ(home.read("WALK.DAT"), "A  32766\r\nB  32767\r\n");
  EXPECT_EQ(report.events, (std::vector<std::string>{"listed A  32766", "listed B  32767",
                                                      "skip more than 32767 directories V"}));
}

// Two rewrites of one CD at once would share the .TMP: the second finds it
// held, reports it as not created, and touches neither file.
TEST_F(ScanEngine, RewriteFindsItsTemporaryFileHeldByAnotherJob) {
  const std::string plain = "MYCD.BBS\r\nGAMES  5\r\n";
  home.write("MYCD.DAT", plain);
  home.write("MYCD.TMP", "another job's rewrite\r\n");
  const int fd = ::open((home.path / "MYCD.TMP").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  RecordingRewrite report;
  EXPECT_EQ(rewrite_alternate(rewrite_job("MYCD", "D:\\DESCR"), report).end, JobEnd::failed);
  ::close(fd);
  EXPECT_EQ(report.events, std::vector<std::string>{"failed 2 .\\MYCD.TMP 0"});
  EXPECT_EQ(dat(), plain);
  EXPECT_EQ(home.read("MYCD.TMP"), "another job's rewrite\r\n");
}

// A directory the walk cannot read is named in the panel and left out with
// everything below it, as the other skips are.
TEST_F(ScanEngine, UnreadableDirectoryIsNamedAndLeftOut) {
  disc("GAMES/FILES.BBS");
  disc("LOCKED/FILES.BBS");
  disc("LOCKED/SUB/FILES.BBS");
  disc("ZED/FILES.BBS");
  ASSERT_EQ(::chmod((home.path / "drives/D/LOCKED").c_str(), 0), 0);
  const std::vector<std::string> expected = {"started", "listed GAMES  1", "skip unreadable LOCKED",
                                             "listed ZED  2", "finished"};
  const std::optional<bool> as_expected = as_unprivileged_user(home.path, [&] {
    RecordingScan report;
    const JobOutcome outcome = scan_cd(scan_job("MYCD", "MYCD.BBS"), report);
    const bool ok = outcome.end == JobEnd::finished && outcome.skipped && report.events == expected &&
                    dat() == "MYCD.BBS\r\nGAMES  1\r\nZED  2\r\n";
    if (!ok) {
      for (const std::string& e : report.events) std::fprintf(stderr, "event: %s\n", e.c_str());
    }
    return ok;
  });
  if (!as_expected) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_TRUE(*as_expected) << "events as printed above";
}

}  // namespace
}  // namespace vlm::test
