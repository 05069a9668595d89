// Several processes converting the same CD at once, on one home: whatever
// the timing, the script file holds exactly one whole conversion for each
// run that reported success, and nothing else.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "convert/conversion.h"
#include "dos/paths.h"
#include "settings/dir_settings.h"
#include "support/test_machine.h"

namespace vlm {
namespace {

namespace fs = std::filesystem;

// Answers Continue to every failed open, as an operator who wants the
// conversion anyway would.
struct ContinueReport : ConversionReport {
  OpenAnswer open_failed(OpenFailure, const std::string&, const std::optional<dos::Failure>&) override {
    return OpenAnswer::go_on;
  }
};

// A CD big enough that runs started together overlap: 30 directories of 40
// entries, whose script file passes the 64 KiB a write takes at once, so
// runs that were let in together would interleave their writes.
void make_cd(const test::TempDir& home) {
  std::string dat = "MYCD.BBS\r\n";
  for (int d = 1; d <= 30; ++d) {
    const std::string dir = "DIR" + std::to_string(d);
    dat += dir + "  " + std::to_string(d) + "\r\n";
    std::string bbs;
    for (int e = 1; e <= 40; ++e) {
      const std::string name = "F" + std::to_string(e) + ".ZIP";
      bbs += name + "  1  File " + std::to_string(e) + " of directory " + std::to_string(d) +
             ", described at some length\r\n";
      home.write("drives/D/" + dir + "/" + name, std::string(static_cast<std::size_t>(e), 'x'));
    }
    home.write("drives/D/" + dir + "/FILES.BBS", bbs);
  }
  home.write("MYCD.DAT", dat);
  fs::create_directories(home.path / "SCRIPTS");
  fs::create_directories(home.path / "LOGS");
}

ConversionJob job() {
  ConversionJob j;
  j.cd = "MYCD";
  j.home_dir = ".";
  j.cdrom_drive = "D:";
  j.script_dir = "SCRIPTS";
  j.log_dir = "LOGS";
  j.descr_name = "FILES.BBS";
  return j;
}

// One conversion in this process: 0 when it reported success.
int convert_here(const fs::path& home) {
  test::TestMachine tm;
  dos::set_home(home.string());
  ContinueReport report;
  return convert_cd(job(), report).end == JobEnd::finished ? 0 : 1;
}

// How many whole copies of `unit` `text` is; -1 when it is anything else.
int copies(const std::string& text, const std::string& unit) {
  if (unit.empty() || text.size() % unit.size() != 0) return -1;
  for (std::size_t at = 0; at < text.size(); at += unit.size()) {
    if (text.compare(at, unit.size(), unit) != 0) return -1;
  }
  return static_cast<int>(text.size() / unit.size());
}

TEST(ConversionConcurrency, ScriptFileHoldsOneWholeConversionPerSuccessfulRun) {
  test::TempDir home;
  make_cd(home);
  ASSERT_EQ(convert_here(home.path), 0);
  const std::string one_script = home.read("SCRIPTS/MYCD.BBS");
  const std::string one_list = home.read("SCRIPTS/MYCD.ALL");
  ASSERT_GT(one_script.size(), 64u * 1024u);

  constexpr int runs = 12;
  constexpr int rounds = 6;
  std::mt19937 random(2026);
  int total_successes = 0;
  for (int round = 0; round < rounds; ++round) {
    fs::remove(home.path / "SCRIPTS/MYCD.BBS");
    fs::remove(home.path / "SCRIPTS/MYCD.ALL");
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < runs; ++i) {
      // Later rounds spread the starts, so that some runs begin after others ended.
      const int delay_ms = round == 0 ? 0 : static_cast<int>(random() % (10 * round));
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(go[1]);
        char c;
        while (::read(go[0], &c, 1) < 0) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        ::_exit(convert_here(home.path));
      }
      children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);  // every child starts at once
    int successes = 0;
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
      if (WEXITSTATUS(status) == 0) ++successes;
    }
    const std::string script = home.read("SCRIPTS/MYCD.BBS");
    EXPECT_EQ(copies(script, one_script), successes) << "round " << round;
    const int lists = one_list.empty() ? 0 : copies(home.read("SCRIPTS/MYCD.ALL"), one_list);
    EXPECT_GE(lists, 0) << "the list holds whole lists only";
    EXPECT_LE(lists, successes);
    const std::string log = home.read("LOGS/MYCD.LOG");
    EXPECT_TRUE(log.starts_with("\r\nC O N V E R T E R  L O G\r\n") && log.ends_with("-----------"))
        << "one run's whole log";
    EXPECT_GE(successes, 1);
    total_successes += successes;
    std::cout << "round " << round << ": " << runs << " concurrent runs, " << successes
              << " reported success, script holds " << copies(script, one_script) << " whole conversions\n";
  }
  EXPECT_GE(total_successes, rounds);
}

}  // namespace
}  // namespace vlm
