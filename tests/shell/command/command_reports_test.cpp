// The command line's notes: what is said even when a job is quiet (under
// the shelf every job is).
#include "shell/command/command_reports.h"

#include <gtest/gtest.h>

#include <string>

namespace vlm::cli {
namespace {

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

TEST(CommandReports, AQuietJobStillSaysWhereTheCounterRanOutAndWhatWasRepaired) {
  CapturingHost host;
  Progress progress(host, "MANY", true);
  CommandScanReport scan(progress);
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

}  // namespace
}  // namespace vlm::cli
