// A job's file that could not be written, made or renamed: the command
// line says which and why, in the host's words.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dos/errors.h"
#include "dos/paths.h"
#include "settings/dir_settings.h"
#include "shell/command/command_job.h"
#include "shell/shelf/shelf_messages.h"
#include "shell/shelf/shelf_run.h"
#include "support/capturing_host.h"
#include "support/test_machine.h"
#include "support/unprivileged.h"
#include "testkit/dos_faults.h"

namespace vlm::cli {
namespace {

namespace fs = std::filesystem;

using test::CapturingHost;

// A small home: a disc on D: with one described directory, and the
// directory file a conversion or a rewrite reads.
struct Home {
  test::TestMachine machine;
  test::TempDir tmp;
  Home() {
    tmp.write("drives/D/GAMES/FILES.BBS", "GAME.ZIP  5  A game\r\n");
    tmp.write("drives/D/GAMES/GAME.ZIP", "12345");
    tmp.write("MYCD.DAT", "MYCD.BBS\r\nGAMES  1\r\n");
    fs::create_directories(tmp.path / "SCRIPTS");
    fs::create_directories(tmp.path / "LOGS");
    dos::set_home(tmp.path.string());
    set_slot(dir_settings.home_dir, ".");
    set_slot(dir_settings.cdrom_drive, "D:");
    set_slot(dir_settings.script_dir, "SCRIPTS");
    set_slot(dir_settings.log_dir, "LOGS");
    set_slot(dir_settings.descr_name, "FILES.BBS");
  }
};

JobRequest request(JobKind kind) {
  JobRequest r;
  r.kind = kind;
  r.cd_name = "MYCD";
  r.script_name = "MYCD.BBS";
  r.alternate_path = "D:\\ALT";
  r.quiet = true;
  return r;
}

TEST(WriteReasons, TheCommandLineSaysWhyAFileWasNotWritten) {
  struct Case {
    const char* name;
    JobKind kind;
    dos::Faults faults;
    std::string note;
  };
  const Case cases[] = {
      {"directory file on a full disk", JobKind::scan,
       {.fail_close_at = 1, .error_code = -1, .host_errno = ENOSPC},
       "could not write file \\MYCD.DAT (no space left on device)\n"},
      {"rewrite on a read-only disk", JobKind::alternate,
       {.write_limit = 0, .error_code = 0, .host_errno = EROFS},
       "could not write file .\\MYCD.TMP (read-only file system)\n"},
      {"log over quota", JobKind::convert,
       {.write_limit = 0, .error_code = -1, .host_errno = EDQUOT},
       "could not write file LOGS\\MYCD.LOG (disk quota exceeded)\n"},
      {"script file's last flush", JobKind::convert,
       {.fail_close_at = 1, .error_code = 12, .host_errno = EIO},
       "could not write file SCRIPTS\\MYCD.BBS (input/output error)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Home home;
    CapturingHost host;
    dos::inject_faults(c.faults);
    const int status = run_one_job(host, request(c.kind));
    dos::clear_faults();
    EXPECT_NE(status, 0);
    EXPECT_NE(host.errors.find(c.note), std::string::npos) << host.errors;
  }
}

// A file that gave a read error part way: the job fails and says which
// file and why, for the directory file and for a description file, in two
// passes and in one walk.
TEST(WriteReasons, TheCommandLineSaysWhyAFileCouldNotBeRead) {
  struct Case {
    const char* name;
    JobKind kind;
    int read_at;
    std::string note;
  };
  const Case cases[] = {
      {"directory file", JobKind::convert, 2, "could not read file .\\MYCD.DAT (input/output error)\n"},
      {"description file", JobKind::convert, 3, "could not read file D:\\GAMES\\FILES.BBS (input/output error)\n"},
      {"description file, one walk", JobKind::job, 1,
       "could not read file D:\\GAMES\\FILES.BBS (input/output error)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Home home;
    CapturingHost host;
    dos::inject_faults({.fail_read_at = c.read_at, .error_code = 12, .host_errno = EIO});
    JobRequest r = request(c.kind);
    r.length_column = true;
    r.keep_date_stamps = true;
    const int status = run_one_job(host, r);
    dos::clear_faults();
    EXPECT_NE(status, 0);
    EXPECT_NE(host.errors.find(c.note), std::string::npos) << host.errors;
  }
}

// The names in a folder of the home, so that a temporary file left shows.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A shelf of one disc whose job only tells its summary, the report in LOGS.
int run_shelf_of_one(Host& host) {
  shelf::ShelfPlan plan;
  plan.discs = {{"MYCD", "cds/mycd"}};
  plan.quiet = true;
  plan.report_path = "LOGS\\SHELF.RPT";
  return shelf::run_shelf(plan, [](std::size_t, ParentChannel& channel) {
    channel.send(shelf::encode_summary("MYCD"));
    return 0;
  }, host);
}

int run_diz_scan(Host& host) {
  JobRequest r = request(JobKind::scan);
  r.diz = true;
  // Each description file written as its directory is walked.
  r.length_column = true;
  return run_one_job(host, r);
}

// The files a command writes whole: one whose write or last flush fails
// keeps what was there before, leaves no temporary file beside it, and the
// command line says why.
TEST(WriteReasons, AFileWrittenWholeThatFailsLeavesWhatWasThere) {
  struct Case {
    const char* name;
    std::function<int(Host&)> run;
    std::string file;  // in the home
    std::optional<std::string> older;  // nothing: no file before the write
    dos::Faults faults;
    std::string note;
  };
  const std::string older_report = "an older report\r\n";
  const Case cases[] = {
      {"shelf report, a write", run_shelf_of_one, "LOGS/SHELF.RPT", older_report,
       {.fail_write_at = 1, .error_code = 12, .host_errno = EIO}, "/LOGS/SHELF.RPT (input/output error)\n"},
      {"shelf report, its last flush on a full disk", run_shelf_of_one, "LOGS/SHELF.RPT", older_report,
       {.fail_close_at = 1, .error_code = -1, .host_errno = ENOSPC}, "/LOGS/SHELF.RPT (no space left on device)\n"},
      // A first pass: there was no description file before it.
      {"description file, a write", run_diz_scan, "DIZ/MYCD/xxx1.yyy", std::nullopt,
       {.fail_write_at = 2, .error_code = 12, .host_errno = EIO},
       "could not write file DIZ\\MYCD\\xxx1.yyy (input/output error)\n"},
      {"description file, its last flush over quota", run_diz_scan, "DIZ/MYCD/xxx1.yyy", std::nullopt,
       {.fail_close_at = 1, .error_code = -1, .host_errno = EDQUOT},
       "could not write file DIZ\\MYCD\\xxx1.yyy (disk quota exceeded)\n"},
  };
  for (const bool linked : {false, true}) {
    for (const Case& c : cases) {
      if (linked && !c.older) continue;
      SCOPED_TRACE(std::string(c.name) + (linked ? ", the file a link" : ""));
      Home home;
      const fs::path file = home.tmp.path / c.file;
      fs::path held = file;
      if (c.older) {
        if (linked) {
          // The link stays one: the file it leads to keeps its bytes.
          held = home.tmp.path / "elsewhere.rpt";
          fs::create_symlink(held, file);
        }
        home.tmp.write(fs::relative(held, home.tmp.path).string(), *c.older);
      }
      const std::vector<std::string> before = c.older ? names_in(file.parent_path()) : std::vector<std::string>{};
      CapturingHost host;
      dos::inject_faults(c.faults);
      const int status = c.run(host);
      dos::clear_faults();
      EXPECT_NE(status, 0);
      EXPECT_NE(host.errors.find(c.note), std::string::npos) << host.errors;
      if (c.older) {
        EXPECT_EQ(home.tmp.read(fs::relative(held, home.tmp.path).string()), *c.older);
        EXPECT_EQ(fs::is_symlink(file), linked);
        EXPECT_EQ(names_in(file.parent_path()), before);
      } else {
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{});
      }
    }
  }
}

// A shelf report that is a link is replaced where it leads.
TEST(WriteReasons, AShelfReportThatIsALinkStaysOne) {
  Home home;
  const fs::path target = home.tmp.path / "elsewhere.rpt";
  home.tmp.write("elsewhere.rpt", "an older report\r\n");
  fs::create_symlink(target, home.tmp.path / "LOGS" / "SHELF.RPT");
  CapturingHost host;
  EXPECT_EQ(run_shelf_of_one(host), 0) << host.errors;
  EXPECT_TRUE(fs::is_symlink(home.tmp.path / "LOGS" / "SHELF.RPT"));
  EXPECT_NE(home.tmp.read("elsewhere.rpt").find("Total: 1 disc"), std::string::npos) << home.tmp.read("elsewhere.rpt");
  EXPECT_EQ(names_in(home.tmp.path / "LOGS"), std::vector<std::string>{"SHELF.RPT"});
}

// A log folder that refuses a new file still takes the report in place, as
// it takes the conversion's logs.
TEST(WriteReasons, AShelfReportInAFolderThatRefusesNewFilesIsWrittenInPlace) {
  Home home;
  home.tmp.write("LOGS/SHELF.RPT", "an older report\r\n");
  ASSERT_EQ(::chmod((home.tmp.path / "LOGS").c_str(), 0555), 0);
  const std::optional<bool> as_expected = test::as_unprivileged_user(home.tmp.path, [&] {
    CapturingHost host;
    return run_shelf_of_one(host) == 0 && home.tmp.read("LOGS/SHELF.RPT").find("Total: 1 disc") != std::string::npos &&
           names_in(home.tmp.path / "LOGS") == std::vector<std::string>{"SHELF.RPT"};
  });
  ::chmod((home.tmp.path / "LOGS").c_str(), 0755);
  if (!as_expected) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_TRUE(*as_expected);
}

// As a user the script folder refuses: "permission denied", with the file
// it refused.
TEST(WriteReasons, AFolderThatRefusesSaysPermissionDenied) {
  Home home;
  ASSERT_EQ(::chmod((home.tmp.path / "SCRIPTS").c_str(), 0555), 0);
  const std::optional<bool> as_expected = test::as_unprivileged_user(home.tmp.path, [&] {
    CapturingHost host;
    const int status = run_one_job(host, request(JobKind::convert));
    return status != 0 &&
           host.errors.find("could not create file SCRIPTS\\MYCD.ALL (permission denied), conversion aborted\n") !=
               std::string::npos;
  });
  ::chmod((home.tmp.path / "SCRIPTS").c_str(), 0755);
  if (!as_expected) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_TRUE(*as_expected);
}

// A script folder that refuses changes once the conversion runs: the
// journal beside the script file cannot go, so nothing appended stays, and
// the command line says why in the host's words.
TEST(WriteReasons, AJournalThatCannotGoSaysWhy) {
  Home home;
  home.tmp.write("SCRIPTS/MYCD.BBS", "older\r\n");
  const fs::path scripts = home.tmp.path / "SCRIPTS";
  class Refusing : public JobExtras {
   public:
    explicit Refusing(fs::path folder) : folder_(std::move(folder)) {}
    ConversionReport& conversion_report(ConversionReport& report) override { return report_.emplace(report, folder_); }

   private:
    struct Report : ForwardingConversionReport {
      Report(ConversionReport& inner, const fs::path& refused) : ForwardingConversionReport(inner), folder(refused) {}
      void entry(const EntryEvent& e) override {
        ::chmod(folder.c_str(), 0555);
        inner_.entry(e);
      }
      const fs::path& folder;
    };
    fs::path folder_;
    std::optional<Report> report_;
  };
  const std::optional<bool> as_expected = test::as_unprivileged_user(home.tmp.path, [&] {
    CapturingHost host;
    Refusing extras(scripts);
    const int status = run_one_job(host, request(JobKind::convert), &extras);
    const bool said = host.errors.find("MYCD.BBS.journal (permission denied)\n") != std::string::npos;
    if (!said) std::fprintf(stderr, "%s", host.errors.c_str());
    return status != 0 && said && home.tmp.read("SCRIPTS/MYCD.BBS") == "older\r\n";
  });
  ::chmod(scripts.c_str(), 0755);
  if (!as_expected) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_TRUE(*as_expected);
}

}  // namespace
}  // namespace vlm::cli
