// What the scan and the conversion leave out, kept for the shelf's report
// while every call still reaches the report they wrap.
#include "shell/shelf/shelf_findings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "convert/conversion.h"
#include "support/working_screen_fixture.h"

namespace vlm::shelf {
namespace {

namespace fs = std::filesystem;

// Checks the two wrappers that stand between a job and its report: ScanFindings and
// ConversionFindings pass calls on to an inner report and hand what was left out to a FindingSink
// as full DOS paths. Kept is that sink and holds the findings in order of arrival, while the
// counting reports play the inner side. Each test compares both ends, because the two may differ:
// a bad directory name is a finding but no skip, and a missing file reaches the inner report
// without its directory. The fixture tests run real jobs on files under drives/D; the last test
// calls the wrappers directly.
struct Kept : FindingSink {
  std::vector<std::pair<Finding, std::string>> found_paths;
  void found(Finding what, const std::string& dos_path) override { found_paths.emplace_back(what, dos_path); }
};

struct CountingScan : ScanReport {
  int skips = 0;
  bool done = false;
  void skipped(ScanSkip, const std::string&, const dos::Failure&) override { ++skips; }
  void finished() override { done = true; }
};

// Keeps the text of each skip just as the wrapper passes it on, so a test can set the bare
// "GONE.ZIP" against the full path in the sink.
struct CountingConversion : ConversionReport {
  std::vector<std::string> skips;
  int entries = 0;
  bool done = false;
  OpenAnswer open_failed(OpenFailure, const std::string&, const std::optional<dos::Failure>&) override {
    return OpenAnswer::abort;
  }
  void entry(const EntryEvent&) override { ++entries; }
  void skipped(SkipReason, const std::string& what, const dos::Failure&) override { skips.push_back(what); }
  void finished(const std::optional<RunFailure>&) override { done = true; }
};

using Findings = test::WorkingScreenTest;

TEST_F(Findings, TheScansSkipsAsDosPathsOnTheDrive) {
  home.write("drives/D/GAMES/FILES.BBS", "x\r\n");
  // The target is relative to the link's own directory, so BACK leads to the root of the drive, a
  // directory the scan is already inside.
  fs::create_directory_symlink("..", home.path / "drives" / "D" / "GAMES" / "BACK");
  home.write("drives/D/GAMES/Long Name/FILES.BBS", "x\r\n");
  // A long file name gives no finding, as the four expected below show; the name check is seen
  // here on directories.
  home.write("drives/D/GAMES/long file name.txt", "x");
  // The temporary home lies above drives/D, so this link leaves the disc and counts as link_out,
  // not link_back.
  fs::create_directory_symlink(home.path, home.path / "drives" / "D" / "GAMES" / "OUT");
  // At the 26th level below DEEP the description file's path passes 250
  // characters; that directory is left out with the one below it.
  std::string deep = "drives/D/DEEP";
  for (int level = 0; level < 27; ++level) deep += "/ABCDEFGH";
  home.write(deep + "/FILES.BBS", "x\r\n");

  CountingScan inner;
  Kept kept;
  ScanFindings report(inner, kept, "D:");
  ASSERT_EQ(scan_cd(scan_job("MYCD", "MYCD.BBS"), report).end, JobEnd::finished);
  EXPECT_TRUE(inner.done);
  // The long path and the two links make three skips; the bad directory name goes to the sink
  // alone.
  EXPECT_EQ(inner.skips, 3);
  std::string too_long = "D:\\DEEP";
  for (int level = 0; level < 25; ++level) too_long += "\\ABCDEFGH";
  // The directory no DOS program could open is kept, but is no skip.
  ASSERT_EQ(kept.found_paths.size(), 4u);
  // "D:\DEEP" has 7 characters and each level adds 9, so level 26 ends at 241 and "\FILES.BBS"
  // brings it to 251. Level 25 comes to 242 and still fits. The finding names the directory, not
  // the file in it, and level 27 gets no finding of its own.
  EXPECT_EQ(kept.found_paths[0], std::make_pair(Finding::path_too_long, too_long + "\\ABCDEFGH"));
  EXPECT_EQ(kept.found_paths[1], std::make_pair(Finding::bad_name, std::string("D:\\GAMES\\Long Name")));
  EXPECT_EQ(kept.found_paths[2], std::make_pair(Finding::link_back, std::string("D:\\GAMES\\BACK")));
  EXPECT_EQ(kept.found_paths[3], std::make_pair(Finding::link_out, std::string("D:\\GAMES\\OUT")));
}

// NUL fits 8.3 but is a DOS device name, so it is reported as bad_name like the long one. The
// outcome must stay free of skips.
TEST_F(Findings, ADirectoryDosCannotOpenIsNoSkipOfTheScan) {
  home.write("drives/D/GAMES/FILES.BBS", "x\r\n");
  home.write("drives/D/GAMES/Long Name/FILES.BBS", "x\r\n");
  home.write("drives/D/NUL/FILES.BBS", "x\r\n");
  CountingScan inner;
  Kept kept;
  ScanFindings report(inner, kept, "D:");
  const JobOutcome outcome = scan_cd(scan_job("MYCD", "MYCD.BBS"), report);
  EXPECT_EQ(outcome.end, JobEnd::finished);
  EXPECT_FALSE(outcome.skipped);
  EXPECT_EQ(inner.skips, 0);
  EXPECT_EQ(kept.found_paths, (std::vector<std::pair<Finding, std::string>>{
                                  {Finding::bad_name, "D:\\NUL"}, {Finding::bad_name, "D:\\GAMES\\Long Name"}}));
  // Neither refused directory gets a line or a number, though both hold a FILES.BBS.
  EXPECT_EQ(home.read("MYCD.DAT"), "MYCD.BBS\r\nGAMES  1\r\n");
}

TEST_F(Findings, MissingFilesCarryTheirDirectory) {
  // The list is written by hand, so no scan has to run first. UTILS is listed but never created on
  // the drive, which gives the missing description file.
  home.write("MYCD.DAT", "MYCD.BBS\r\nGAMES  1\r\nUTILS  2\r\nTOOLS  3\r\n");
  home.write("drives/D/GAMES/FILES.BBS", "GAME.ZIP  1  Here\r\nGONE.ZIP  1  Not here\r\n");
  home.write("drives/D/GAMES/GAME.ZIP", "x");
  home.write("drives/D/TOOLS/FILES.BBS", "LOST.ARJ  1  Not here either\r\n");
  CountingConversion inner;
  Kept kept;
  ConversionFindings report(inner, kept);
  ASSERT_EQ(convert_cd(conversion_job("MYCD", 0, 1), report).end, JobEnd::finished);
  EXPECT_TRUE(inner.done);
  EXPECT_EQ(inner.entries, 1);
  // A missing data file arrives as a bare name and a missing description file as a full path. The
  // wrapper therefore adds the directory to the first kind only.
  EXPECT_EQ(inner.skips, (std::vector<std::string>{"GONE.ZIP", "D:\\UTILS\\FILES.BBS", "LOST.ARJ"}));
  // LOST.ARJ must carry TOOLS and not GAMES: the directory put before a name has to follow the
  // conversion from one directory to the next.
  EXPECT_EQ(kept.found_paths, (std::vector<std::pair<Finding, std::string>>{
                                  {Finding::file_missing, "D:\\GAMES\\GONE.ZIP"},
                                  {Finding::description_missing, "D:\\UTILS\\FILES.BBS"},
                                  {Finding::file_missing, "D:\\TOOLS\\LOST.ARJ"},
                              }));
}

// What is there but cannot be read is kept with its reason, for the report;
// the report wrapped is told the same failure.
TEST(FindingsReasons, UnreadableOnesSayWhy) {
  CountingConversion inner;
  Kept kept;
  ConversionFindings conversion(inner, kept);
  // This call has to come before the skips, as it gives the directory that is put before GAME.ZIP
  // and GONE.ZIP.
  conversion.directory("(TR_CDDIR)  1", "D:\\GAMES");
  conversion.skipped(SkipReason::data_file_missing, "GAME.ZIP", dos::Failure{-1, EACCES});
  // ENOENT means the file is simply not there, so this finding has no reason after its path;
  // EACCES and EIO do.
  conversion.skipped(SkipReason::data_file_missing, "GONE.ZIP", dos::Failure{-1, ENOENT});
  conversion.skipped(SkipReason::description_file_missing, "D:\\TOOLS\\FILES.BBS", dos::Failure{12, EIO});
  CountingScan scan_inner;
  ScanFindings scan(scan_inner, kept, "D:");
  // The scan names the directory without its drive, and the "D:" given to the wrapper completes it
  // to D:\TEXTS. Both wrappers share one sink, so a single list checks the four findings in order.
  scan.skipped(ScanSkip::description_unreadable, "TEXTS", dos::Failure{-1, EACCES});
  EXPECT_EQ(kept.found_paths, (std::vector<std::pair<Finding, std::string>>{
                                  {Finding::file_missing, "D:\\GAMES\\GAME.ZIP unreadable (permission denied)"},
                                  {Finding::file_missing, "D:\\GAMES\\GONE.ZIP"},
                                  {Finding::description_missing,
                                   "D:\\TOOLS\\FILES.BBS unreadable (input/output error)"},
                                  {Finding::description_missing, "D:\\TEXTS unreadable (permission denied)"},
                              }));
  EXPECT_EQ(inner.skips.size(), 3u);
  EXPECT_EQ(scan_inner.skips, 1);
}

}  // namespace
}  // namespace vlm::shelf
