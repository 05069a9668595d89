// Description files in the dialects real discs use: the options decided per
// file from its own lines, continuation lines joined, and the order and
// bytes of everything written kept as the directory file gives it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "dos/paths.h"
#include "settings/dir_settings.h"
#include "support/test_machine.h"

namespace vlm {
namespace {

namespace fs = std::filesystem;

struct DiscDir {
  std::string name;
  std::optional<std::string> files_bbs;  // nothing: the directory has none
  std::vector<std::pair<std::string, std::size_t>> files;  // names and lengths
  std::vector<std::string> subdirs = {};
};

// Every skip and entry the run tells, and how the options went.
class Recording : public ConversionReport {
 public:
  std::vector<std::string> events;
  std::optional<OptionTally> tally;

  void tick() override {}
  OpenAnswer open_failed(OpenFailure, const std::string& path, const std::optional<dos::Failure>&) override {
    events.push_back("open_failed " + path);
    return OpenAnswer::abort;
  }
  void script_file(const std::string&, const std::string&) override {}
  void script_opened() override {}
  void directory(const std::string& tag, const std::string&) override { events.push_back(tag); }
  void entry(const EntryEvent& entry) override { events.emplace_back(entry.line); }
  void skipped(SkipReason why, const std::string& what, const dos::Failure&) override {
    events.push_back((why == SkipReason::data_file_missing   ? "missing "
                      : why == SkipReason::not_a_file_name ? "not a file name "
                                                           : "no description file ") +
                     what);
  }
  void options_decided(const OptionTally& t) override { tally = t; }
  void finished(const std::optional<RunFailure>&) override {}
};

struct Dialects : ::testing::Test {
  test::TestMachine tm;
  test::TempDir home;

  Dialects() {
    set_slot(dir_settings.home_dir, ".");
    set_slot(dir_settings.cdrom_drive, "D:");
    set_slot(dir_settings.script_dir, ".");
    set_slot(dir_settings.log_dir, ".");
    set_slot(dir_settings.descr_name, "FILES.BBS");
    dos::set_home(home.path.string());
  }

  // The disc on drive D:, and MYCD.DAT listing its directories in order.
  void write_disc(const std::vector<DiscDir>& dirs) {
    std::string dat = "MYCD.BBS\r\n";
    int number = 0;
    for (const DiscDir& d : dirs) {
      dat += d.name + "  " + std::to_string(++number) + "\r\n";
      fs::create_directories(home.path / "drives/D" / d.name);
      if (d.files_bbs) home.write("drives/D/" + d.name + "/FILES.BBS", *d.files_bbs);
      for (const auto& [file, length] : d.files) home.write("drives/D/" + d.name + "/" + file, std::string(length, 'x'));
      for (const std::string& sub : d.subdirs) fs::create_directories(home.path / "drives/D" / d.name / sub);
    }
    home.write("MYCD.DAT", dat);
    // Listings seen by an earlier run of the same test are gone.
    dos::drop_listing_cache();
  }

  static ConversionJob auto_job() {
    ConversionJob job = conversion_job("MYCD", 0, 1);
    job.auto_length_column = job.auto_date_stamps = true;
    return job;
  }

  std::vector<std::string> convert(const ConversionJob& job, Recording& report) {
    EXPECT_EQ(convert_cd(job, report).end, JobEnd::finished);
    return report.events;
  }
};

std::vector<std::pair<std::string, std::size_t>> abc(std::size_t a, std::size_t b, std::size_t c) {
  return {{"A.ZIP", a}, {"B.ZIP", b}, {"C.ZIP", c}};
}

TEST_F(Dialects, AutoDecidesEachDescriptionFileByItsOwnJudgedLines) {
  write_disc({
      // Too few lines to judge: the disc's majority, once the disc is read;
      // it comes first, so everything after it waits and keeps its order.
      {"FEW", "X.ZIP  100  Few lines here\r\nY.ZIP  200  Another\r\n", {{"X.ZIP", 100}, {"Y.ZIP", 200}}},
      {"NOFILE", std::nullopt, {{"A.ZIP", 1}}},
      {"BYTES", "A.ZIP 3712 Alpha tool\r\nB.ZIP 27748 Beta\r\nC.ZIP 10 Gamma\r\n", abc(3712, 27748, 10)},
      {"SEPS", "A.ZIP    3,712  Alpha\r\nB.ZIP   27,748  Beta\r\nC.ZIP 1,000,000  Gamma\r\n",
       abc(3712, 27748, 1000000)},
      {"KAY", "A.ZIP  4K  Alpha\r\nB.ZIP  27K  Beta\r\nC.ZIP  1K  Gamma\r\n", abc(4000, 27748, 1024)},
      {"MEG", "A.ZIP  1.2M  Alpha\r\nB.ZIP  2M  Beta\r\nC.ZIP  0.1M  Gamma\r\n", abc(1258291, 2097152, 100000)},
      {"ABSENT", "a.zip  Alpha tool\nb.zip  A second tool\nc.zip  Third\n",
       {{"a.zip", 5}, {"b.zip", 6}, {"c.zip", 7}}},
      {"COUNTERS", "A.ZIP  [0]  01-02-95 Alpha\r\nB.ZIP  [00]  03-04-95 Beta\r\nC.ZIP  [12]  05-06-95 Gamma\r\n",
       abc(1, 2, 3)},
      {"SLASH", "A.ZIP  01/02/95 Alpha\r\nB.ZIP  03/04/95 Beta\r\nC.ZIP  05/06/95 Gamma\r\n", abc(1, 2, 3)},
      {"LONGDATE", "A.ZIP  01/02/1995 10:30 Alpha\r\nB.ZIP  03/04/1995 Beta\r\nC.ZIP  05/06/1995 09:15 Gamma\r\n",
       abc(1, 2, 3)},
      {"NUMBERS", "A.ZIP  3 in a row\r\nB.ZIP  100 games in one\r\nC.ZIP  2 player chess\r\n",
       abc(5000, 6000, 7000)},
      // A banner, a rule and an index of the directories below name no
      // file that is there, so only the three entries are judged.
      {"BANNER",
       "Name          Size  Description\r\n=============================\r\nGAMES         Games area\r\n"
       "UTILS         Utilities\r\nTEXTS         Texts\r\nA.ZIP  3712  Alpha\r\nB.ZIP  120  Beta\r\nC.ZIP  77  Gamma\r\n",
       abc(3712, 120, 77), {"GAMES", "UTILS", "TEXTS"}},
  });
  Recording report;
  const std::vector<std::string> expected = {
      "(TR_CDDIR)  1", "X.ZIP  100  Few lines here", "Y.ZIP  200  Another",
      "no description file D:\\NOFILE\\FILES.BBS",
      "(TR_CDDIR)  3", "A.ZIP  3712  Alpha tool", "B.ZIP  27748  Beta", "C.ZIP  10  Gamma",
      "(TR_CDDIR)  4", "A.ZIP  3712  Alpha", "B.ZIP  27748  Beta", "C.ZIP  1000000  Gamma",
      "(TR_CDDIR)  5", "A.ZIP  4000  Alpha", "B.ZIP  27748  Beta", "C.ZIP  1024  Gamma",
      "(TR_CDDIR)  6", "A.ZIP  1258291  Alpha", "B.ZIP  2097152  Beta", "C.ZIP  100000  Gamma",
      "(TR_CDDIR)  7", "a.zip  5  Alpha tool", "b.zip  6  A second tool", "c.zip  7  Third",
      "(TR_CDDIR)  8", "A.ZIP  1  Alpha", "B.ZIP  2  Beta", "C.ZIP  3  Gamma",
      "(TR_CDDIR)  9", "A.ZIP  1  Alpha", "B.ZIP  2  Beta", "C.ZIP  3  Gamma",
      // One token is the date stamp; a time of day after it stays.
      "(TR_CDDIR)  10", "A.ZIP  1  10:30 Alpha", "B.ZIP  2  Beta", "C.ZIP  3  09:15 Gamma",
      "(TR_CDDIR)  11", "A.ZIP  5000  3 in a row", "B.ZIP  6000  100 games in one", "C.ZIP  7000  2 player chess",
      "(TR_CDDIR)  12", "missing Name", "not a file name ============", "missing GAMES", "missing UTILS",
      "missing TEXTS", "A.ZIP  3712  Alpha", "B.ZIP  120  Beta", "C.ZIP  77  Gamma",
  };
  EXPECT_EQ(convert(auto_job(), report), expected);
  ASSERT_TRUE(report.tally);
  EXPECT_TRUE(report.tally->length_decided && report.tally->dates_decided);
  // Six of the ten files that decided have a length column, three cut dates;
  // the eleventh took the six.
  EXPECT_EQ(report.tally->files, 11u);
  EXPECT_EQ(report.tally->length_column, 7u);
  EXPECT_EQ(report.tally->strip_dates, 3u);
  // The list file takes the same descriptions; the log its usual lines.
  EXPECT_NE(home.read("MYCD.ALL").find("10 |A.ZIP        1       10:30 Alpha\r\n"), std::string::npos);
  const std::string log = home.read("MYCD.LOG");
  EXPECT_NE(log.find("(TR_CDDIR)  12  D:\\BANNER\r\n ERROR File Name doesn't exist on CD, skip file \r\n"
                     " ERROR File ============ doesn't exist on CD, skip file \r\n"),
            std::string::npos)
      << log;
}

TEST_F(Dialects, TooFewJudgedLinesTakeTheDiscsMajorityOrNoColumnAndDatesKept) {
  const DiscDir few{"FEW", "X.ZIP  100  01-02-95 Few\r\n", {{"X.ZIP", 100}}};
  const DiscDir column{"COLUMN", "A.ZIP  1  01-02-95 A\r\nB.ZIP  2  01-02-95 B\r\nC.ZIP  3  01-02-95 C\r\n",
                       abc(1, 2, 3)};
  const DiscDir plain{"PLAIN", "A.ZIP  Alpha\r\nB.ZIP  Beta\r\nC.ZIP  Gamma\r\n", abc(1, 2, 3)};
  struct Case {
    std::string what;
    std::vector<DiscDir> disc;
    std::string few_line;
  };
  const std::vector<Case> cases = {
      {"no decided file", {few}, "X.ZIP  100  100  01-02-95 Few"},
      {"most have a column and cut dates", {few, column, column, plain}, "X.ZIP  100  Few"},
      {"a tie", {column, few, plain}, "X.ZIP  100  100  01-02-95 Few"},
  };
  for (const Case& c : cases) {
    fs::remove_all(home.path / "drives");
    write_disc(c.disc);
    Recording report;
    const std::vector<std::string> events = convert(auto_job(), report);
    EXPECT_NE(std::find(events.begin(), events.end(), c.few_line), events.end()) << c.what;
  }
}

TEST_F(Dialects, OneOptionFixedTheOtherDecidedWithIt) {
  write_disc({{"DATED", "A.ZIP  01-02-95 One\r\nB.ZIP  01-02-95 Two\r\nC.ZIP  01-02-95 Three\r\n", abc(1, 2, 3)}});
  // With the length column fixed on, the stamp is taken as the length and
  // what is left starts with no date.
  ConversionJob fixed_length = auto_job();
  fixed_length.auto_length_column = false;
  Recording first;
  EXPECT_EQ(convert(fixed_length, first)[1], "A.ZIP  1  One");
  ASSERT_TRUE(first.tally);
  EXPECT_FALSE(first.tally->length_decided);
  EXPECT_EQ(first.tally->strip_dates, 0u);
  // Dates fixed to be kept, though most lines have one; the column decided:
  // none.
  ConversionJob fixed_dates = auto_job();
  fixed_dates.auto_date_stamps = false;
  fixed_dates.date_stamps_mode = 0;
  Recording second;
  EXPECT_EQ(convert(fixed_dates, second)[1], "A.ZIP  1  01-02-95 One");
  ASSERT_TRUE(second.tally);
  EXPECT_EQ(second.tally->length_column, 0u);
  EXPECT_EQ(second.tally->strip_dates, 0u);
  // Neither decided: no tally, and the run is the screens' run.
  Recording third;
  convert(conversion_job("MYCD", 0, 1), third);
  EXPECT_FALSE(third.tally);
}

struct JoinCase {
  std::string what;
  std::string files_bbs;
  std::vector<std::string> entries;
};

TEST_F(Dialects, ContinuationsJoinTheirEntryAndAreCutToOneLine) {
  const std::string indent(34, ' ');
  // GAME.ZIP leaves 96 - 8 = 88 characters for a joined description.
  const std::string a83(83, 'a'), a80(80, 'a');
  const std::vector<JoinCase> cases = {
      {"blanks", "GAME.ZIP  100  Great game\r\n" + indent + "with sound\r\n", {"GAME.ZIP  100  Great game with sound"}},
      {"tabs", "GAME.ZIP  100  Great game\r\n\t\twith sound\t\r\n", {"GAME.ZIP  100  Great game with sound"}},
      {"bar", "GAME.ZIP  100  Great game\r\n" + std::string(31, ' ') + "| with sound\r\n",
       {"GAME.ZIP  100  Great game with sound"}},
      {"plus", "GAME.ZIP  100  Great game\r\n  +with sound  \r\n  + and music\r\n",
       {"GAME.ZIP  100  Great game with sound and music"}},
      {"LF only", "GAME.ZIP  100  Great game\n\twith sound\n", {"GAME.ZIP  100  Great game with sound"}},
      // Nothing joined: the description as it was, trailing blanks too.
      {"empty continuation", "GAME.ZIP  100  Great game  \r\n          |   \r\n\t\r\n", {"GAME.ZIP  100  Great game  "}},
      {"all text below", "GAME.ZIP  100\r\n   | All text below\r\n   | and more\r\n",
       {"GAME.ZIP  100  All text below and more"}},
      {"continuation of a skipped entry", "GAME.ZIP  100  Game\r\nGONE.ZIP  10  Missing\r\n   | text of gone\r\n",
       {"GAME.ZIP  100  Game", "missing GONE.ZIP"}},
      {"a line at column 1 ends the entry", "GAME.ZIP  100  Game\r\n-----\r\n   | not joined\r\n",
       {"GAME.ZIP  100  Game"}},
      {"a short line ends it too", "GAME.ZIP  100  Game\r\n\r\n   | not joined\r\n", {"GAME.ZIP  100  Game"}},
      {"a blank exactly at the limit", "GAME.ZIP  100  Game\r\n" + indent + a83 + " tail\r\n",
       {"GAME.ZIP  100  Game " + a83}},
      {"a cut inside a word", "GAME.ZIP  100  Game\r\n" + indent + a80 + " bbbbbbbbbbbb\r\n",
       {"GAME.ZIP  100  Game " + a80}},
      {"no blank before the limit", "GAME.ZIP  100\r\n" + indent + std::string(100, 'x') + "\r\n",
       {"GAME.ZIP  100  " + std::string(88, 'x')}},
  };
  ConversionJob job = conversion_job("MYCD", 0, 1);
  job.join_continuations = true;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const JoinCase& c = cases[i];
    // A directory of its own for each case: the drive's listings are kept
    // for the whole of a run's wait-free stretch.
    fs::remove(home.path / "MYCD.ALL");
    write_disc({{"G" + std::to_string(i), c.files_bbs, {{"GAME.ZIP", 100}}}});
    Recording report;
    std::vector<std::string> events = convert(job, report);
    events.erase(events.begin());  // the directory
    EXPECT_EQ(events, c.entries) << c.what;
    // The list takes the same description.
    const std::string& last = c.entries.front();
    EXPECT_NE(home.read("MYCD.ALL").find(last.substr(last.find("  100  ") + 7) + "\r\n"), std::string::npos)
        << c.what;
  }
  // Dropped, as the screens do, unless asked for.
  write_disc({{"DROPPED", cases[0].files_bbs, {{"GAME.ZIP", 100}}}});
  Recording dropped;
  EXPECT_EQ(convert(conversion_job("MYCD", 0, 1), dropped).back(), "GAME.ZIP  100  Great game");
}

TEST_F(Dialects, JoinedAndDecidedTogether) {
  // The length column is decided from the entries' first lines only.
  write_disc({{"GAMES",
               "A.ZIP  1  Alpha\r\n" + std::string(34, ' ') + "3 more lines\r\nB.ZIP  2  Beta\r\n"
               "\t| 2 players\r\nC.ZIP  3  Gamma\r\n",
               abc(1, 2, 3)}});
  ConversionJob job = auto_job();
  job.join_continuations = true;
  Recording report;
  EXPECT_EQ(convert(job, report), (std::vector<std::string>{"(TR_CDDIR)  1", "A.ZIP  1  Alpha 3 more lines",
                                                             "B.ZIP  2  Beta 2 players", "C.ZIP  3  Gamma"}));
}

}  // namespace
}  // namespace vlm
