// Jobs on a disc whose directories and files are swapped with links out of
// it the whole time they run (renameat2 RENAME_EXCHANGE in a loop): nothing
// from outside ever reaches the directory file, the script file, the list or
// the log, and links that stay inside are followed throughout. Run with the
// kernel's confinement and with the walk forced; VELMORA_RACE_SECONDS makes
// each mode run longer than the few seconds a test run takes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/job_program.h"
#include "shell/command/command_line.h"
#include "support/command_run.h"
#include "support/test_machine.h"
#include "testkit/dos_confinement.h"

namespace vlm::test {
namespace {

namespace fs = std::filesystem;

constexpr int swapped_dirs = 6;
constexpr int homes = 4;
// What only the outside holds: a word in its names and texts, and a length.
constexpr const char* outside_mark = "ZZOUT";
constexpr const char* outside_length = "31337";

int exchange(int dir, const char* a, const char* b) {
  return static_cast<int>(::syscall(SYS_renameat2, dir, a, dir, b, RENAME_EXCHANGE));
}

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The disc: directories D00.. (each with a subdirectory) that trade places
// with links to the outside, description and data files that trade places
// with links to outside files, and links that stay inside (relative,
// absolute, through "..") to directories nobody touches.
struct RaceDisc {
  explicit RaceDisc(const TempDir& base) : disc(base.path / "disc"), outside(base.path / "outside") {
    std::string outside_bbs;
    for (int f = 1; f <= 3; ++f) {
      const std::string name = "F" + two_digits(f) + ".ZIP";
      base.write("outside/" + name, std::string(31337, 'x'));
      outside_bbs += name + "  1  " + outside_mark + " file\r\n";
    }
    base.write("outside/FILES.BBS", outside_bbs);
    base.write("outside/" + std::string(outside_mark) + "D/FILES.BBS", outside_bbs);
    base.write("outside/SUB/FILES.BBS", outside_bbs);
    for (int d = 0; d < swapped_dirs; ++d) {
      const std::string dir = "disc/D" + two_digits(d);
      for (const std::string& at : {dir, dir + "/SUB"}) {
        std::string bbs;
        for (int f = 1; f <= 3; ++f) {
          const std::string name = "F" + two_digits(f) + ".ZIP";
          base.write(at + "/" + name, std::string(static_cast<std::size_t>(f), 'i'));
          bbs += name + "  1  Inside file\r\n";
        }
        base.write(at + "/FILES.BBS", bbs);
      }
      fs::create_directory_symlink(outside, disc / ("L" + two_digits(d)));
      fs::create_symlink(outside / "FILES.BBS", base.path / dir / "FILES.LNK");
      fs::create_symlink(outside / "F01.ZIP", base.path / dir / "F01.LNK");
    }
    base.write("disc/STABLE/FILES.BBS", "S01.ZIP  1  Stable\r\n");
    base.write("disc/STABLE/S01.ZIP", "s");
    base.write("disc/OTHER/FILES.BBS", "O01.ZIP  1  Other\r\n");
    base.write("disc/OTHER/O01.ZIP", "oo");
    fs::create_directory_symlink("STABLE", disc / "RELIN");
    fs::create_directory_symlink(fs::canonical(disc / "OTHER"), disc / "ABSIN");
    fs::create_directory_symlink("../OTHER", disc / "STABLE" / "UP");
  }

  fs::path disc;
  fs::path outside;
};

// Swaps until told to stop: each directory with its link, and in each
// directory (held by a descriptor, wherever its name is) the description
// file and a data file with their links.
class Swapper {
 public:
  explicit Swapper(const fs::path& disc) : disc_fd_(::open(disc.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    for (int d = 0; d < swapped_dirs; ++d) {
      dir_fds_.push_back(::open((disc / ("D" + two_digits(d))).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    thread_ = std::thread([this] { run(); });
  }
  ~Swapper() {
    stop();
    if (disc_fd_ >= 0) ::close(disc_fd_);
    for (int fd : dir_fds_) {
      if (fd >= 0) ::close(fd);
    }
  }
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;

  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  long swaps() const { return swaps_; }
  bool failed() const { return failed_; }

 private:
  void run() {
    while (!stop_) {
      for (int d = 0; d < swapped_dirs; ++d) {
        const std::string dir = "D" + two_digits(d);
        const std::string link = "L" + two_digits(d);
        bool ok = exchange(disc_fd_, dir.c_str(), link.c_str()) == 0;
        ok = exchange(dir_fds_[static_cast<std::size_t>(d)], "FILES.BBS", "FILES.LNK") == 0 && ok;
        ok = exchange(dir_fds_[static_cast<std::size_t>(d)], "F01.ZIP", "F01.LNK") == 0 && ok;
        if (!ok) failed_ = true;
        swaps_ += 3;
      }
    }
  }

  int disc_fd_;
  std::vector<int> dir_fds_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> failed_{false};
  std::atomic<long> swaps_{0};
  std::thread thread_;
};

// A home whose drive D is the race disc.
void make_home(const TempDir& home, const fs::path& disc) {
  home.write("vlmdirs.ini", slot(".") + slot("D:") + slot(".") + slot(".") + slot("true") + slot("FILES.BBS") +
                                std::string(206, '\0'));
  fs::create_directories(home.path / "drives");
  fs::create_directory_symlink(disc, home.path / "drives" / "D");
}

// A home whose drive holds links that stay inside (relative, absolute,
// through "..") and one that leads out.
void make_home_disc(const TempDir& home) {
  home.write("vlmdirs.ini", slot(".") + slot("D:") + slot(".") + slot(".") + slot("true") + slot("FILES.BBS") +
                                std::string(206, '\0'));
  home.write("outside/FILES.BBS", "SECRET.ZIP  1  secret\r\n");
  home.write("outside/SECRET.ZIP", "secret");
  home.write("drives/D/GAMES/FILES.BBS", "GAME.ZIP  1  Game\r\nLINKED.ZIP  1  Linked\r\n");
  home.write("drives/D/GAMES/GAME.ZIP", "game");
  fs::create_symlink("GAME.ZIP", home.path / "drives/D/GAMES/LINKED.ZIP");
  fs::create_directory_symlink(fs::canonical(home.path / "drives/D/GAMES"), home.path / "drives/D/ABSIN");
  fs::create_directory_symlink("../D/GAMES", home.path / "drives/D/BACK");
  fs::create_directory_symlink(home.path / "outside", home.path / "drives/D/OUT");
}

double race_seconds() {
  const char* s = std::getenv("VELMORA_RACE_SECONDS");
  const double seconds = s != nullptr ? std::atof(s) : 0;
  return seconds > 0 ? seconds : 3;
}

class ConfinementRace : public ::testing::TestWithParam<bool> {};

TEST_P(ConfinementRace, NothingFromOutsideReachesTheOutputs) {
  const bool walk = GetParam();
  if (!walk && !dos::kernel_confines()) GTEST_SKIP() << "openat2 is not available here";
  TempDir base;
  const RaceDisc disc(base);
  std::vector<std::unique_ptr<TempDir>> home_dirs;
  for (int h = 0; h < homes; ++h) {
    home_dirs.push_back(std::make_unique<TempDir>());
    make_home(*home_dirs.back(), disc.disc);
  }
  std::map<std::string, std::string> env;
  if (walk) env["VELMORA_TEST_WALK_BENEATH"] = "1";

  int jobs = 0;
  int with_outside = 0;
  int with_swapped_entries = 0;
  std::string first_bad;
  Swapper swapper(disc.disc);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(race_seconds());
  while (std::chrono::steady_clock::now() < end) {
    std::vector<std::unique_ptr<CommandProcess>> running;
    for (const auto& home : home_dirs) {
      for (const char* ext : {".DAT", ".BBS", ".ALL", ".LOG"}) fs::remove(home->path / (std::string("MYCD") + ext));
      env["VELMORA"] = home->path.string();
      const std::vector<std::string> args = {"job", "mycd", "--length-column", "yes"};
      running.push_back(std::make_unique<CommandProcess>(args, env, home->path));
    }
    for (std::size_t h = 0; h < running.size(); ++h) {
      const CommandRun r = running[h]->wait();
      ASSERT_LE(r.status, 1) << r.err;
      ASSERT_EQ(r.sanitizer_reports, "");
      ++jobs;
      const TempDir& home = *home_dirs[h];
      std::string all;
      for (const char* ext : {".DAT", ".BBS", ".ALL", ".LOG"}) {
        const std::string name = std::string("MYCD") + ext;
        if (home.exists(name)) all += home.read(name);
      }
      if (all.find(outside_mark) != std::string::npos || all.find(outside_length) != std::string::npos) {
        ++with_outside;
        if (first_bad.empty()) first_bad = all;
      }
      // Links that stay inside are followed whatever the swaps do meanwhile.
      const std::string dat = home.read("MYCD.DAT");
      EXPECT_NE(dat.find("\r\nABSIN  "), std::string::npos) << dat;
      EXPECT_NE(dat.find("\r\nRELIN  "), std::string::npos) << dat;
      EXPECT_NE(dat.find("\r\nSTABLE\\UP  "), std::string::npos) << dat;
      if (home.read("MYCD.BBS").find("F02.ZIP  2  Inside file") != std::string::npos) ++with_swapped_entries;
    }
  }
  swapper.stop();
  EXPECT_FALSE(swapper.failed());
  std::printf("%d jobs in %s mode, %ld swaps, %d with files of swapped directories, %d with anything from outside\n",
              jobs, walk ? "walk" : "kernel", swapper.swaps(), with_swapped_entries, with_outside);
  EXPECT_GT(jobs, 0);
  // The swapped directories were reached while they were in place.
  EXPECT_GT(with_swapped_entries, 0);
  EXPECT_EQ(with_outside, 0) << "first job with outside contents:\n" << first_bad;
}

INSTANTIATE_TEST_SUITE_P(Modes, ConfinementRace, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& mode) { return mode.param ? "Walk" : "Kernel"; });

// --version names the mode that runs.
TEST(ConfinementMode, VersionNamesIt) {
  TempDir dir;
  const CommandRun kernel = run_velmora({"--version"}, {{"VELMORA", dir.path.string()}}, dir.path);
  const CommandRun walk =
      run_velmora({"--version"}, {{"VELMORA", dir.path.string()}, {"VELMORA_TEST_WALK_BENEATH", "1"}}, dir.path);
  EXPECT_NE(walk.out.find("\nfolder drives: confined by a walk"), std::string::npos) << walk.out;
  // Asked of the kernel here, as the program's own switch may be set for this process.
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY;
  const long probe = ::syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how);
  if (probe >= 0) ::close(static_cast<int>(probe));
  const char* kernel_line = probe >= 0 ? "\nfolder drives: confined by the kernel" : "\nfolder drives: confined by a walk";
  EXPECT_NE(kernel.out.find(kernel_line), std::string::npos) << kernel.out;
}

// Where a filter refuses openat2 (ENOSYS as on kernels before it, EPERM as
// some container filters answer), the program walks instead, and the same
// job gives the same bytes: links inside followed, the one out left out.
TEST(ConfinementMode, WalksWhereOpenat2IsRefused) {
  TempDir home;
  make_home_disc(home);
  const std::map<std::string, std::string> env = {{"VELMORA", home.path.string()}};
  const CommandRun plain = run_velmora({"job", "mycd"}, env, home.path);
  ASSERT_LE(plain.status, 1) << plain.err;
  const std::string dat = home.read("MYCD.DAT");
  const std::string script = home.read("MYCD.BBS");
  ASSERT_NE(dat.find("ABSIN  "), std::string::npos) << dat;
  ASSERT_NE(dat.find("BACK  "), std::string::npos) << dat;
  ASSERT_EQ(script.find("secret"), std::string::npos) << script;
  for (const int refusal : {ENOSYS, EPERM}) {
    SCOPED_TRACE(refusal);
    fs::remove(home.path / "MYCD.DAT");
    fs::remove(home.path / "MYCD.BBS");
    fs::remove(home.path / "MYCD.ALL");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Inherited by everything the child starts, across exec.
      sock_filter filter[] = {
          BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(refusal) & SECCOMP_RET_DATA)),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      };
      sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
      if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
          ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        ::_exit(3);
      }
      const CommandRun version = run_velmora({"--version"}, env, home.path);
      const CommandRun job = run_velmora({"job", "mycd"}, env, home.path);
      home.write("version.txt", version.out);
      ::_exit(job.status <= 1 && version.sanitizer_reports.empty() && job.sanitizer_reports.empty() ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "no seccomp filter here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(home.read("version.txt").find("\nfolder drives: confined by a walk"), std::string::npos)
        << home.read("version.txt");
    EXPECT_EQ(home.read("MYCD.DAT"), dat);
    EXPECT_EQ(home.read("MYCD.BBS"), script);
  }
}

}  // namespace
}  // namespace vlm::test
