// Conversions on a disk that fills up: a small tmpfs, mounted in a mount
// namespace of a child's own, holds the script file, the list and the log.
// Whatever fills it (the script file, the log's own body), the script file
// and the list stay as they were and the log still ends saying that nothing
// was appended, with its footer.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "dos/paths.h"
#include "support/test_machine.h"

namespace vlm {
namespace {

namespace fs = std::filesystem;

constexpr int cannot_mount = 3;

struct QuietReport : ConversionReport {
  void tick() override {}
  OpenAnswer open_failed(OpenFailure, const std::string&, const std::optional<dos::Failure>&) override {
    return OpenAnswer::abort;
  }
  void script_file(const std::string&, const std::string&) override {}
  void script_opened() override {}
  void directory(const std::string&, const std::string&) override {}
  void skipped(SkipReason, const std::string&, const dos::Failure&) override {}
  void finished(const std::optional<RunFailure>&) override {}
};

// One directory of `entries` entries, of which only every `present`th file
// is on the disc: the others each cost the log a line.
void make_cd(const test::TempDir& home, int entries, int present) {
  std::string bbs;
  for (int e = 1; e <= entries; ++e) {
    const std::string name = "F" + std::to_string(e) + ".ZIP";
    bbs += name + "  1  File " + std::to_string(e) + ", described at some length for a fuller line\r\n";
    if (e % present == 0) home.write("drives/D/DIR/" + name, "x");
  }
  home.write("drives/D/DIR/FILES.BBS", bbs);
  home.write("MYCD.DAT", "MYCD.BBS\r\nDIR  1\r\n");
}

ConversionJob job() {
  ConversionJob j;
  j.cd = "MYCD";
  j.home_dir = ".";
  j.cdrom_drive = "D:";
  j.script_dir = "SMALL\\SCRIPTS";
  j.log_dir = "SMALL\\LOGS";
  j.descr_name = "FILES.BBS";
  return j;
}

void put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string get(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Outcome {
  bool mounted = false;
  std::string script, list, log;
  std::string finished;  // "finished" or "failed"
  std::string names;     // what is left in the small disk's folders
};

// In a child: a tmpfs of `size` at SMALL, older files there and `filler`
// bytes taking space, one conversion; what it left is copied out to OUT.
Outcome convert_on_small_disk(const test::TempDir& home, const std::string& size, std::size_t filler) {
  fs::create_directories(home.path / "SMALL");
  fs::create_directories(home.path / "OUT");
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("velmora-test", (home.path / "SMALL").c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
      ::_exit(cannot_mount);
    }
    const fs::path small = home.path / "SMALL";
    fs::create_directories(small / "SCRIPTS");
    fs::create_directories(small / "LOGS");
    put(small / "SCRIPTS/MYCD.BBS", "an older conversion\r\n");
    put(small / "SCRIPTS/MYCD.ALL", "an older list\r\n");
    put(small / "LOGS/MYCD.LOG", "an older log\r\n");
    {
      // Takes what it can of `filler` bytes.
      std::ofstream fill(small / "FILLER", std::ios::binary);
      const std::string block(4096, 'f');
      for (std::size_t done = 0; done < filler && fill; done += block.size()) fill << block;
    }
    test::TestMachine tm;
    dos::set_home(home.path.string());
    QuietReport report;
    const bool finished = convert_cd(job(), report).end == JobEnd::finished;
    put(home.path / "OUT/finished", finished ? "finished" : "failed");
    for (const char* name : {"SCRIPTS/MYCD.BBS", "SCRIPTS/MYCD.ALL", "LOGS/MYCD.LOG"}) {
      put(home.path / "OUT" / fs::path(name).filename(), get(small / name));
    }
    std::vector<std::string> found;
    for (const char* dir : {"SCRIPTS", "LOGS"}) {
      for (const auto& e : fs::directory_iterator(small / dir)) found.push_back(e.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    std::string names;
    for (const std::string& name : found) names += name + " ";
    put(home.path / "OUT/names", names);
    ::_exit(0);
  }
  Outcome out;
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return out;
  out.mounted = true;
  out.script = get(home.path / "OUT/MYCD.BBS");
  out.list = get(home.path / "OUT/MYCD.ALL");
  out.log = get(home.path / "OUT/MYCD.LOG");
  out.finished = get(home.path / "OUT/finished");
  out.names = get(home.path / "OUT/names");
  return out;
}

TEST(ConversionFullDisk, TheLogEndsSayingNothingWasAppended) {
  struct Case {
    const char* what;
    int entries, present;
    std::string size;
    std::size_t filler;
  } cases[] = {
      // The script file and the list fill the disk as they grow.
      {"outputs fill it", 6000, 1, "256k", 0},
      // Nearly every file is missing: the log's own lines fill it.
      {"the log fills it", 20000, 400, "256k", 0},
      // Little room from the start.
      {"nearly full at the start", 6000, 1, "256k", 200 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir home;
    make_cd(home, c.entries, c.present);
    const Outcome out = convert_on_small_disk(home, c.size, c.filler);
    if (!out.mounted) GTEST_SKIP() << "no tmpfs can be mounted here (needs a mount namespace of its own)";
    EXPECT_EQ(out.finished, "failed");
    EXPECT_EQ(out.script, "an older conversion\r\n");
    EXPECT_EQ(out.list, "an older list\r\n");
    const std::string tail = out.log.substr(out.log.size() > 300 ? out.log.size() - 300 : 0);
    EXPECT_TRUE(out.log.starts_with("\r\nC O N V E R T E R  L O G\r\n")) << out.log.substr(0, 100);
    EXPECT_NE(tail.find(" ERROR could not write file SMALL\\"), std::string::npos) << tail;
    EXPECT_NE(tail.find("\r\nERROR conversion not appended\r\n\r\nStop conversion  : "), std::string::npos) << tail;
    EXPECT_TRUE(out.log.ends_with("-----------")) << tail;
    EXPECT_EQ(out.names, "MYCD.ALL MYCD.BBS MYCD.LOG ") << "nothing left beside them";
  }
}

// A disk with no room at all cannot take a new log: the older one stays,
// as the script file and the list do.
TEST(ConversionFullDisk, NoRoomAtAllLeavesEveryOlderFile) {
  test::TempDir home;
  make_cd(home, 100, 1);
  const Outcome out = convert_on_small_disk(home, "256k", 256 * 1024);
  if (!out.mounted) GTEST_SKIP() << "no tmpfs can be mounted here (needs a mount namespace of its own)";
  EXPECT_EQ(out.finished, "failed");
  EXPECT_EQ(out.script, "an older conversion\r\n");
  EXPECT_EQ(out.list, "an older list\r\n");
  EXPECT_EQ(out.log, "an older log\r\n");
  EXPECT_EQ(out.names, "MYCD.ALL MYCD.BBS MYCD.LOG ");
}

}  // namespace
}  // namespace vlm
