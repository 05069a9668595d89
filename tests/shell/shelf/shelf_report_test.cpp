// The shelf's report of what a DOS BBS could not open.
#include "shell/shelf/shelf_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlm::shelf {
namespace {

// Checks the text of the shelf's report and the mapping that sorts skips under its headings.
// DiscFindings collects the paths of one disc by Finding, and format_report turns a list of them
// into one section per disc, followed by totals over the whole shelf. The finding_of overloads
// translate the skip reasons of the scan and of the conversion into the same Finding values.
TEST(ShelfReport, EachDiscThenTheTotals) {
  DiscFindings simtel;
  simtel.cd = "SIMTEL";
  simtel.source = "/cds/simtel.iso";
  simtel[Finding::bad_name].push_back("D:\\GAMES\\Long Name");
  simtel[Finding::file_missing].push_back("D:\\GAMES\\GONE.ZIP");
  simtel[Finding::file_missing].push_back("D:\\UTIL\\LOST.ARJ");
  simtel[Finding::description_missing].push_back("D:\\UTIL\\DEEP\\FILES.BBS");
  // This kind is added before archive_failed but printed after it: the headings have a fixed
  // order, and only the paths under one heading keep the order in which they were added.
  simtel[Finding::not_a_file_name].push_back("D:\\UTIL\\=====");
  simtel[Finding::archive_failed].push_back("D:\\UTIL\\BAD.ZIP (damaged)");
  simtel.options = {"length-column yes (auto: 12 of 14 files)", "date-stamps keep (auto: 14 of 14 files)"};
  // A disc with no findings still gets its section, with the single line "nothing".
  DiscFindings garbo;
  garbo.cd = "GARBO";
  garbo.source = "cds/garbo";
  DiscFindings broken;
  broken.cd = "BROKEN";
  broken.source = "cds/broken.iso";
  // A failure does not hide what was found before it. The section shows both, and the link below
  // is still counted in the totals.
  broken.failure = "could not open file D:";
  broken[Finding::link_out].push_back("D:\\OUT");

  // Names are padded to 10 columns, so one of 8 characters still has two blanks after it. A disc's
  // section leaves out headings without paths, while the totals show them with 0. There the
  // headings are padded to the longest, 40 characters, to line up the counts.
  const std::string expected =
      "What a DOS BBS could not open on this shelf\r\n"
      "\r\n"
      "SIMTEL    /cds/simtel.iso\r\n"
      "  length-column yes (auto: 12 of 14 files)\r\n"
      "  date-stamps keep (auto: 14 of 14 files)\r\n"
      "  directory names not 8.3 or device names: 1\r\n"
      "    D:\\GAMES\\Long Name\r\n"
      "  files listed but missing: 2\r\n"
      "    D:\\GAMES\\GONE.ZIP\r\n"
      "    D:\\UTIL\\LOST.ARJ\r\n"
      "  description files missing: 1\r\n"
      "    D:\\UTIL\\DEEP\\FILES.BBS\r\n"
      "  archives damaged, cut short or encrypted: 1\r\n"
      "    D:\\UTIL\\BAD.ZIP (damaged)\r\n"
      "  lines whose name is not a file name: 1\r\n"
      "    D:\\UTIL\\=====\r\n"
      "\r\n"
      "GARBO     cds/garbo\r\n"
      "  nothing\r\n"
      "\r\n"
      "BROKEN    cds/broken.iso\r\n"
      "  not converted: could not open file D:\r\n"
      "  links out of the disc: 1\r\n"
      "    D:\\OUT\r\n"
      "\r\n"
      "Total: 3 discs, 1 not converted\r\n"
      "  directory names not 8.3 or device names  1\r\n"
      "  paths too long                           0\r\n"
      "  links out of the disc                    1\r\n"
      "  links back into the disc                 0\r\n"
      "  files listed but missing                 2\r\n"
      "  description files missing                1\r\n"
      "  directories that could not be read       0\r\n"
      "  directories past number 32767            0\r\n"
      "  archives damaged, cut short or encrypted 1\r\n"
      "  lines whose name is not a file name      1\r\n";
  EXPECT_EQ(format_report({simtel, garbo, broken}), expected);
}

// The two enums overlap in meaning but not in their names: the scan's loop becomes link_back and
// its counter_full becomes past_counter. A wrong pairing would put paths under the wrong heading
// without any error.
TEST(ShelfReport, SkipsOfTheScanAndTheConversionFindTheirHeading) {
  EXPECT_EQ(finding_of(ScanSkip::path_too_long), Finding::path_too_long);
  EXPECT_EQ(finding_of(ScanSkip::loop), Finding::link_back);
  EXPECT_EQ(finding_of(ScanSkip::unreadable), Finding::unreadable);
  EXPECT_EQ(finding_of(ScanSkip::link_out), Finding::link_out);
  EXPECT_EQ(finding_of(ScanSkip::counter_full), Finding::past_counter);
  EXPECT_EQ(finding_of(SkipReason::data_file_missing), Finding::file_missing);
  EXPECT_EQ(finding_of(SkipReason::description_file_missing), Finding::description_missing);
  EXPECT_EQ(finding_of(SkipReason::not_a_file_name), Finding::not_a_file_name);
}

}  // namespace
}  // namespace vlm::shelf
