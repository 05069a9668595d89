// The directory scanner, run headless on a synthetic disc of 5,000
// directories (half of them with a description file, each with a few data
// files), against `find -type d` over the same tree. Both are warmed first;
// the best of several runs counts.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dos/paths.h"
#include "platform/memory_platform.h"
#include "scan/scanner_screen.h"
#include "screen/primitives.h"
#include "screen/speaker.h"
#include "settings/app_state.h"
#include "settings/dir_settings.h"

#include "bench_common.h"

namespace fs = std::filesystem;
using bench::Clock;
using bench::seconds_since;

namespace {

constexpr int top_dirs = 50;
constexpr int sub_dirs = 99;  // 50 + 50 * 99 = 5,000 directories
constexpr int runs = 5;

void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

void build_tree(const fs::path& root) {
  for (int t = 0; t < top_dirs; ++t) {
    const fs::path top = root / ("TOP" + std::to_string(t));
    fs::create_directories(top);
    write_file(top / "FILES.BBS", "A.ZIP  1  x\r\n");
    for (int s = 0; s < sub_dirs; ++s) {
      const fs::path sub = top / ("SUB" + std::to_string(s));
      fs::create_directories(sub);
      // Even values of s from 0 to 98 give 50 of the 99, so with the one in each TOP directory
      // there are 50 + 50 * 50 = 2,550 description files.
      if (s % 2 == 0) write_file(sub / "FILES.BBS", "A.ZIP  1  x\r\n");
      write_file(sub / "A.ZIP", "x");
      write_file(sub / "README", "x");
    }
  }
}


// Queues the whole session's keys before the clock starts, since nobody is there to type once the
// scanner runs. The time is wall time for the whole call, screens and quitting included, not for
// the disc walk alone.
double time_scan(vlm::MemoryPlatform& m) {
  m.type("BENCH\r");
  m.push_key(vlm::keys::enter);  // Start Dir-Scan
  m.push_keys({vlm::keys::down, vlm::keys::down, vlm::keys::down, vlm::keys::enter});  // Quit
  const auto start = Clock::now();
  vlm::directory_scanner(vlm::cd_name);
  return seconds_since(start);
}

// Wall time of find, including the shell that std::system starts for it; -1 when the command does
// not end with 0.
double time_find(const fs::path& tree) {
  const std::string command = "find '" + tree.string() + "' -type d > /dev/null";
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return seconds_since(start);
}

}  // namespace

int main() {
  // A writable array, because mkdtemp puts the real name in place of the X's.
  char pattern[] = "/tmp/velmora-bench-scan-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path home = pattern;
  const fs::path disc = home / "drives" / "D";
  build_tree(disc);

  vlm::MemoryPlatform m;
  // The platform is handed over by address, so m has to outlive every scan; the pointer is cleared
  // again before main returns.
  vlm::set_platform(&m);
  vlm::screen.half_columns = 40;
  vlm::set_machine_speed(3);
  vlm::dos::set_home(home.string());
  vlm::home_path = home.string();
  vlm::set_slot(vlm::dir_settings.cdrom_drive, "D:");

  int status = 0;
  // Warm-up: both times are dropped, and a find that fails here shows up in the loop below.
  time_scan(m);
  time_find(disc);
  double best_scan = 1e9;
  double best_find = 1e9;
  for (int i = 0; i < runs; ++i) {
    best_scan = std::min(best_scan, time_scan(m));
    const double f = time_find(disc);
    if (f < 0) {
      std::fprintf(stderr, "find failed\n");
      status = 1;
      // Leaves only the loop, so the report is skipped but the temporary tree is still removed.
      break;
    }
    best_find = std::min(best_find, f);
  }
  if (status == 0) {
    std::ifstream dat(home / "BENCH.DAT", std::ios::binary);
    std::string line;
    int lines = 0;
    while (std::getline(dat, line)) ++lines;
    // One line of the list is not counted as a directory: 5,001 lines print as 5,000 listed.
    std::printf("directories     %d (listed %d)\n", top_dirs + top_dirs * sub_dirs, lines - 1);
    std::printf("scan            %.3f s\n", best_scan);
    std::printf("find -type d    %.3f s\n", best_find);
    // The target is only printed; a higher ratio leaves the exit status at 0.
    std::printf("ratio           %.2f (target <= 1.5)\n", best_scan / best_find);
  }
  vlm::set_platform(nullptr);
  std::error_code ec;
  fs::remove_all(home, ec);
  return status;
}
