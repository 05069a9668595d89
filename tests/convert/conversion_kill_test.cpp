// Conversions killed with SIGKILL at many points, each followed by a normal
// run: the script file and the list are always the older bytes plus whole
// conversions, never a torn line, and nothing of the killed run is left in
// the home. A run that replaces its files, killed, leaves the older files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "convert/conversion.h"
#include "dos/paths.h"
#include "support/test_machine.h"

namespace vlm {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct QuietReport : ConversionReport {
  OpenAnswer open_failed(OpenFailure, const std::string&, const std::optional<dos::Failure>&) override {
    return OpenAnswer::abort;
  }
  void repaired(const std::string& line) override { repairs.push_back(line); }
  std::vector<std::string> repairs;
};

// 20 directories of 150 entries: a script file of a few hundred KiB, written
// in many blocks.
void make_cd(const test::TempDir& home) {
  std::string dat = "MYCD.BBS\r\n";
  for (int d = 1; d <= 20; ++d) {
    const std::string dir = "DIR" + std::to_string(d);
    dat += dir + "  " + std::to_string(d) + "\r\n";
    std::string bbs;
    for (int e = 1; e <= 150; ++e) {
      const std::string name = "F" + std::to_string(e) + ".ZIP";
      bbs += name + "  1  File " + std::to_string(e) + " of directory " + std::to_string(d) +
             ", with a description of some length\r\n";
      home.write("drives/D/" + dir + "/" + name, std::string(static_cast<std::size_t>(e), 'x'));
    }
    home.write("drives/D/" + dir + "/FILES.BBS", bbs);
  }
  home.write("MYCD.DAT", dat);
  fs::create_directories(home.path / "SCRIPTS");
  fs::create_directories(home.path / "LOGS");
}

ConversionJob job(bool replace) {
  ConversionJob j;
  j.cd = "MYCD";
  j.home_dir = ".";
  j.cdrom_drive = "D:";
  j.script_dir = "SCRIPTS";
  j.log_dir = "LOGS";
  j.descr_name = "FILES.BBS";
  j.replace_outputs = replace;
  return j;
}

// One conversion in this process; true when it finished.
bool convert_here(const fs::path& home, bool replace, QuietReport& report) {
  test::TestMachine tm;
  dos::set_home(home.string());
  return convert_cd(job(replace), report).end == JobEnd::finished;
}

std::uintmax_t size_of(const fs::path& file) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  return ec ? 0 : size;
}

// A conversion in a child, killed once `ready` says so (at once when it is
// empty); it may have ended by then.
void kill_when(const fs::path& home, bool replace, const std::function<bool()>& ready) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    QuietReport report;
    ::_exit(convert_here(home, replace, report) ? 0 : 1);
  }
  const Clock::time_point until = Clock::now() + std::chrono::seconds(20);
  int status = 0;
  while (ready && !ready() && Clock::now() < until && ::waitpid(pid, &status, WNOHANG) == 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
}

// Killed once `file` has grown to `size` bytes, at once for 0.
void kill_at(const fs::path& home, bool replace, const fs::path& file, std::uintmax_t size) {
  kill_when(home, replace, size == 0 ? std::function<bool()>() : [&] { return size_of(file) >= size; });
}

// Whether a file the run writes beside its targets is there.
bool temporary_file_in(const fs::path& dir) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.path().extension() == ".tmp") return true;
  }
  return false;
}

// How many whole copies of `unit` `text` is; -1 when it is anything else.
int copies(const std::string& text, const std::string& unit) {
  if (unit.empty() || text.size() % unit.size() != 0) return -1;
  for (std::size_t at = 0; at < text.size(); at += unit.size()) {
    if (text.compare(at, unit.size(), unit) != 0) return -1;
  }
  return static_cast<int>(text.size() / unit.size());
}

// Files in the home that are none of the working files or the disc.
std::vector<std::string> leftovers(const fs::path& home) {
  std::vector<std::string> out;
  for (const fs::path& dir : {home, home / "SCRIPTS", home / "LOGS"}) {
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (name == "drives" || name == "SCRIPTS" || name == "LOGS" || name == "MYCD.DAT" || name == "MYCD.BBS" ||
          name == "MYCD.ALL" || name == "MYCD.LOG") {
        continue;
      }
      out.push_back((dir == home ? "" : dir.filename().string() + "/") + name);
    }
  }
  return out;
}

TEST(ConversionKilled, TheNextRunPutsBackWhatAKilledRunAppended) {
  test::TempDir home;
  make_cd(home);
  QuietReport first;
  ASSERT_TRUE(convert_here(home.path, false, first));
  const std::string one_script = home.read("SCRIPTS/MYCD.BBS");
  const std::string one_list = home.read("SCRIPTS/MYCD.ALL");
  ASSERT_GT(one_script.size(), 3u * 64u * 1024u);
  const fs::path script = home.path / "SCRIPTS/MYCD.BBS";

  // At once, then at sizes spread over the run's appends.
  constexpr int points = 12;
  int repaired = 0;
  int expected_at_least = 1;
  for (int k = 0; k < points; ++k) {
    SCOPED_TRACE("kill point " + std::to_string(k));
    const std::uintmax_t at = k < 2 ? 0 : size_of(script) + one_script.size() * static_cast<std::size_t>(k - 1) / points;
    kill_at(home.path, false, script, at);
    QuietReport next;
    ASSERT_TRUE(convert_here(home.path, false, next));
    repaired += static_cast<int>(next.repairs.size());
    ++expected_at_least;
    const int scripts = copies(home.read("SCRIPTS/MYCD.BBS"), one_script);
    EXPECT_GE(scripts, expected_at_least) << "the older bytes plus whole conversions";
    EXPECT_LE(scripts, expected_at_least + 1);
    EXPECT_EQ(copies(home.read("SCRIPTS/MYCD.ALL"), one_list), scripts) << "the list goes with the script file";
    expected_at_least = scripts;
    EXPECT_EQ(leftovers(home.path), std::vector<std::string>{});
    const std::string log = home.read("LOGS/MYCD.LOG");
    EXPECT_TRUE(log.ends_with("-----------") && log.find("ERROR") == std::string::npos) << log;
    for (const std::string& line : next.repairs) {
      EXPECT_NE(log.find(" " + line + " \r\n"), std::string::npos) << "the log has it: " << line;
    }
  }
  std::cout << points << " kills, " << repaired << " repaired by the run after\n";
  EXPECT_GE(repaired, (points - 2) / 2) << "the kills at a size strike while the run appends";
}

TEST(ConversionKilled, AKilledReplacementLeavesTheOlderFilesOrTheWholeNewOnes) {
  test::TempDir home;
  make_cd(home);
  QuietReport first;
  ASSERT_TRUE(convert_here(home.path, false, first));
  const std::string one_script = home.read("SCRIPTS/MYCD.BBS");
  const std::string one_list = home.read("SCRIPTS/MYCD.ALL");
  // The older files: two conversions. A replacement leaves one.
  ASSERT_TRUE(convert_here(home.path, false, first));

  constexpr int points = 8;
  for (int k = 0; k < points; ++k) {
    SCOPED_TRACE("kill point " + std::to_string(k));
    // A run that replaces appends first, then writes the new files beside.
    const fs::path grows = home.path / (k % 2 == 0 ? "SCRIPTS/MYCD.BBS" : "SCRIPTS/MYCD.ALL");
    if (k >= points - 2) {
      kill_when(home.path, true, [&] { return temporary_file_in(home.path / "SCRIPTS"); });
    } else {
      kill_at(home.path, true, grows, k < 2 ? 0 : size_of(grows) + size_of(grows) * static_cast<std::size_t>(k) / (2 * points));
    }
    // What the killed run left, as the next run finds it: the older files
    // byte for byte, or the whole replacement.
    dos::set_home(home.path.string());
    QuietReport next;
    ASSERT_TRUE(convert_here(home.path, false, next));
    const int scripts = copies(home.read("SCRIPTS/MYCD.BBS"), one_script);
    EXPECT_TRUE(scripts == 3 || scripts == 2) << scripts;
    EXPECT_EQ(copies(home.read("SCRIPTS/MYCD.ALL"), one_list), scripts);
    EXPECT_EQ(leftovers(home.path), std::vector<std::string>{});
    // Back to two conversions for the next point.
    fs::remove(home.path / "SCRIPTS/MYCD.BBS");
    fs::remove(home.path / "SCRIPTS/MYCD.ALL");
    ASSERT_TRUE(convert_here(home.path, false, first));
    ASSERT_TRUE(convert_here(home.path, false, first));
  }
}

}  // namespace
}  // namespace vlm
