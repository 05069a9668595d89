// A job's file that could not be written, made or renamed: the command
// line says which and why, in the host's words.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "dos/errors.h"
#include "dos/paths.h"
#include "settings/dir_settings.h"
#include "shell/command/command_job.h"
#include "support/test_machine.h"
#include "support/unprivileged.h"
#include "testkit/dos_faults.h"

namespace vlm::cli {
namespace {

namespace fs = std::filesystem;

struct CapturingHost : Host {
  std::string errors;
  bool out(std::string_view) override { return true; }
  bool err(std::string_view text) override {
    errors += text;
    return true;
  }
  bool out_failed() override { return false; }
  bool err_is_terminal() override { return false; }
  std::int64_t now_ms() override { return 0; }
  int pending_signal() override { return 0; }
};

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

}  // namespace
}  // namespace vlm::cli
