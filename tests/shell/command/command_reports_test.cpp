// The command line's notes: what is said even when a job is quiet (under
// the shelf every job is), and what they show of paths.
#include "shell/command/command_reports.h"

#include <gtest/gtest.h>

#include <string>

#include "support/capturing_host.h"

namespace vlm::cli {
namespace {

using test::CapturingHost;

TEST(CommandReports, AQuietJobStillSaysWhereTheCounterRanOutAndWhatWasRepaired) {
  CapturingHost host;
  Progress progress(host, "MANY", true);
  std::string unusable;
  CommandScanReport scan(progress, unusable, "D:");
  scan.skipped(ScanSkip::loop, "A\\B", dos::Failure{});
  scan.skipped(ScanSkip::counter_full, "A032\\B767", dos::Failure{});
  std::string path;
  CommandConversionReport conversion(progress, false, path);
  conversion.repaired("repaired what a run that did not finish left: X cut back to 3 bytes");
  EXPECT_EQ(host.errors,
            "velmora: MANY: SKIP more than 32767 directories A032\\B767\n"
            "velmora: MANY: repaired what a run that did not finish left: X cut back to 3 bytes\n");
  EXPECT_EQ(progress.counts().skipped, 2);
}

TEST(CommandNotes, AHostPathShowsOnlyTheHostsSeparators) {
  struct Case {
    std::string path;
    std::string shown;
  };
  for (const Case& c : {
           Case{"/srv/bbs\\MYCD.DAT", "/srv/bbs/MYCD.DAT"},
           Case{"/srv/bbs/logs\\MYCD.LOG", "/srv/bbs/logs/MYCD.LOG"},
           // A backslash inside a host folder's own name stays.
           Case{"/srv/a\\b/c\\MYCD.BBS", "/srv/a\\b/c/MYCD.BBS"},
           Case{"D:\\GAMES\\FILES.BBS", "D:\\GAMES\\FILES.BBS"},
           Case{".\\MYCD.DAT", ".\\MYCD.DAT"},
       }) {
    EXPECT_EQ(shown_path(c.path), c.shown) << c.path;
  }
}

}  // namespace
}  // namespace vlm::cli
