// Several processes scanning the same CD at once while another reads the
// directory file over and over: every read sees one whole directory file,
// and no temporary file stays behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "dos/paths.h"
#include "scan/directory_scan.h"
#include "support/test_machine.h"

namespace vlm {
namespace {

namespace fs = std::filesystem;

ScanJob job(const fs::path& home) {
  ScanJob j;
  j.cd = "MYCD";
  j.script_name = "MYCD.BBS";
  j.cdrom_drive = "D:";
  j.descr_name = "FILES.BBS";
  j.home = home.string();
  return j;
}

// Runs in the parent and in each forked child, and builds a machine of its own each time. The
// result is 0 or 1 so that it can serve as the exit status.
int scan_here(const fs::path& home, int times) {
  test::TestMachine tm;
  dos::set_home(home.string());
  for (int n = 0; n < times; ++n) {
    ScanReport report;
    if (scan_cd(job(home), report).end != JobEnd::finished) return 1;
  }
  return 0;
}

TEST(ScanConcurrency, ReadersSeeWholeDirectoryFilesWhileEightProcessesScan) {
  test::TempDir home;
  for (int d = 1; d <= 60; ++d) home.write("drives/D/DIR" + std::to_string(d) + "/FILES.BBS", "x\r\n");
  // One scan before the fork gives the text to compare with, and makes sure the readers find a
  // file from the start.
  ASSERT_EQ(scan_here(home.path, 1), 0);
  const std::string whole = home.read("MYCD.DAT");
  ASSERT_NE(whole.find("DIR60  "), std::string::npos);

  constexpr int scanners = 8;
  constexpr int scans_each = 25;
  std::vector<pid_t> children;
  for (int i = 0; i < scanners; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // _exit keeps the child out of the parent's part of the test and skips exit handlers and the
    // flushing of output buffers copied by fork.
    if (pid == 0) ::_exit(scan_here(home.path, scans_each));
    children.push_back(pid);
  }
  long reads = 0, not_whole = 0;
  for (std::size_t running = children.size(); running > 0;) {
    ++reads;
    // The disc does not change, so each scan writes the same bytes and any difference means a
    // missing or partly written file.
    if (home.read("MYCD.DAT") != whole) ++not_whole;
    running = 0;
    for (pid_t pid : children) {
      // With WNOHANG the call returns 0 at once for a child still running, so the reading goes on
      // without a pause.
      if (::waitpid(pid, nullptr, WNOHANG) == 0) ++running;
    }
  }
  int failed_scanners = 0;
  for (pid_t pid : children) {
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      ++failed_scanners;
    }
  }
  std::cout << scanners << " processes scanned " << scans_each << " times each; " << reads
            << " reads meanwhile, " << not_whole << " not the whole file\n";
  EXPECT_EQ(not_whole, 0);
  EXPECT_EQ(failed_scanners, 0);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(home.path)) left.push_back(e.path().filename().string());
  // directory_iterator gives no fixed order. Upper case sorts before lower case, hence MYCD.DAT
  // first; a leftover temporary file would show as a further name.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"MYCD.DAT", "drives"}));
}

}  // namespace
}  // namespace vlm
