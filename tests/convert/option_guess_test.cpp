// The two converter options guessed from a sample of entry lines.
#include "convert/option_guess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dos/paths.h"
#include "settings/dir_settings.h"
#include "support/test_machine.h"

namespace vlm {
namespace {

// The table fixes the grammar. Digits may be split by a comma, a dot or an apostrophe, the group
// after a separator has three digits and the leading group no more than three, so "1,23" and
// "1234,567" fail. One K or M may end plain digits in either case, but not a fraction such as
// "1.2M", and a suffix without digits is refused.
TEST(OptionGuess, LengthTokens) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"12345", true},     {"0", true},         {"12,345", true},   {"1.234.567", true},
      {"1'024", true},     {"340K", true},      {"2m", true},       {"1200k", true},
      {"", false},         {"K", false},        {"1,23", false},    {"1234,567", false},
      {"12,345,", false},  {",345", false},     {"12-31-95", false}, {"1.2M", false},
      {"Great", false},    {"12345b", false},   {"V1.0", false},    {"12 345", false},
  };
  for (const auto& [token, number] : cases) EXPECT_EQ(is_length_token(token), number) << token;
}

// Expands each run to `count` copies in the order given and adds the CR LF that real sample pieces
// carry too. A count of 0 adds nothing, which the all-hits and no-hits splits below rely on.
std::vector<std::string> lines(const std::vector<std::pair<std::string, int>>& runs) {
  std::vector<std::string> out;
  for (const auto& [line, count] : runs) {
    for (int i = 0; i < count; ++i) out.push_back(line + "\r\n");
  }
  return out;
}

// `stamps` is the answer expected once the length guess has been made, not on the sample taken
// alone.
struct GuessCase {
  std::string what;
  std::vector<std::string> sample;
  bool length;
  bool stamps;
};

TEST(OptionGuess, ChoosesEachCombinationAndTheMixedDisc) {
  const std::vector<GuessCase> cases = {
      {"length, no stamps", lines({{"GAME.ZIP  12345  Great game", 5}}), true, false},
      {"length and stamps", lines({{"GAME.ZIP  12,345  12-31-95 Great game", 5}}), true, true},
      {"stamps, no length", lines({{"GAME.ZIP  12-31-95  Great game", 5}}), false, true},
      {"neither", lines({{"GAME.ZIP  Great game, version 2", 5}}), false, false},
      {"K suffix and a stamp cut with it", lines({{"TOOL.ARJ 340K 1995/03/07 A tool", 3}}), true, true},
      // Three lines with a length and two without: the length column wins,
      // and with it cut the two stampless descriptions tip the stamps.
      {"mixed",
       lines({{"A.ZIP  100  01-02-95 First", 3}, {"B.ZIP  01-02-95  Second", 2}}), true, true},
  };
  for (const GuessCase& c : cases) {
    // The length guess has to come first: its result tells the stamp guess whether a length column
    // is cut before it looks for a date.
    const OptionGuess length = guess_length_column(c.sample);
    const OptionGuess stamps = guess_date_stamps(c.sample, length.on);
    EXPECT_EQ(length.on, c.length) << c.what;
    EXPECT_EQ(stamps.on, c.stamps) << c.what;
    // `sampled` counts the lines that did not match as well, since the majority is taken over the
    // whole sample.
    EXPECT_EQ(length.sampled, c.sample.size()) << c.what;
    EXPECT_EQ(stamps.sampled, c.sample.size()) << c.what;
  }
}

TEST(OptionGuess, DateStampsAreJudgedWithTheLengthChoiceMade) {
  const auto mixed = lines({{"A.ZIP  100  01-02-95 First", 3}, {"B.ZIP  01-02-95  Second", 2}});
  const OptionGuess with_length = guess_date_stamps(mixed, true);
  // Cutting the length turns 3 of 5 lines into hits, just over half. Left in place it gives 2 of
  // 5, so the same sample flips the answer.
  EXPECT_EQ(with_length.hits, 3u);
  EXPECT_TRUE(with_length.on);
  // Without the length cut, "100  01-" is no stamp and only B's lines count.
  const OptionGuess without = guess_date_stamps(mixed, false);
  EXPECT_EQ(without.hits, 2u);
  EXPECT_FALSE(without.on);
}

// The rule's threshold: more than half of the sample.
TEST(OptionGuess, MoreThanHalfDecides) {
  struct Split {
    int hits;
    int misses;
    bool on;
  };
  // Exactly half is not enough: 100 of 200 and 1 of 2 stay off, while 101 of 200 and 2 of 3 turn
  // the option on.
  for (const Split s : {Split{100, 100, false}, Split{101, 99, true}, Split{1, 1, false}, Split{2, 1, true},
                        Split{0, 7, false}, Split{7, 0, true}}) {
    // A hit line carries both a length and a stamp and a miss has neither, so one sample serves
    // both guesses with the same count.
    const auto sample = lines({{"GAME.ZIP  1,234  12-31-95 x", s.hits}, {"GAME.ZIP  Plain words", s.misses}});
    const OptionGuess length = guess_length_column(sample);
    EXPECT_EQ(length.on, s.on) << s.hits << " of " << s.hits + s.misses;
    EXPECT_EQ(length.hits, static_cast<std::size_t>(s.hits));
    // Passes true rather than `length.on`, so that the stamps stay countable in the splits where
    // the length guess is off.
    const OptionGuess stamps = guess_date_stamps(sample, true);
    EXPECT_EQ(stamps.on, s.on) << s.hits << " of " << s.hits + s.misses;
    EXPECT_EQ(stamps.hits, static_cast<std::size_t>(s.hits));
  }
}

TEST(OptionGuess, AnEmptySampleKeepsTheScreenDefaults) {
  // With no lines there is no majority, and the rule alone would turn the length option off. The
  // default has to be chosen separately for an empty sample.
  EXPECT_TRUE(guess_length_column({}).on);
  EXPECT_FALSE(guess_date_stamps({}, true).on);
}

// Home is a temporary directory, and drive D: is found below it as drives/D, so the tests lay out
// the disc by writing plain files there.
struct SampleHome : ::testing::Test {
  test::TestMachine tm;
  test::TempDir tmp;

  SampleHome() {
    set_slot(dir_settings.home_dir, ".");
    set_slot(dir_settings.cdrom_drive, "D:");
    set_slot(dir_settings.descr_name, "FILES.BBS");
    dos::set_home(tmp.path.string());
  }
};

// `from` lets a second block go on with the numbering, as A's entries do at 75 after the lines put
// between them.
std::string numbered(const std::string& prefix, int from, int count) {
  std::string out;
  for (int i = from; i < from + count; ++i) out += prefix + std::to_string(i) + ".ZIP  1  Entry\r\n";
  return out;
}

TEST_F(SampleHome, SampleTakesTheFirstEntryLinesAcrossTheDescriptionFiles) {
  // A's 150 entries (with continuation lines and a short line between them),
  // B without description file, C's 100 entries of which 50 are taken.
  tmp.write("MYCD.DAT", "MYCD.BBS\r\nA  1\r\nB  2\r\nNONUMBER\r\nC  3\r\n");
  // The two indented lines and the short one must not take up places in the sample, so A75
  // directly follows A74 at index 75.
  tmp.write("drives/D/A/FILES.BBS",
            numbered("A", 0, 75) + "                 continued\r\n\tmore\r\nshort\r\n" + numbered("A", 75, 75));
  // This file only makes directory B exist, so that it is a directory without FILES.BBS.
  tmp.write("drives/D/B/README", "x");
  tmp.write("drives/D/C/FILES.BBS", numbered("C", 0, 100));
  const std::vector<std::string> sample = sample_entry_pieces(conversion_job("MYCD", 0, 1));
  // A gives 150 lines and C fills the remaining 50, which puts C0 at index 150 and C49 last.
  ASSERT_EQ(sample.size(), 200u);
  EXPECT_EQ(sample.front(), "A0.ZIP  1  Entry\r\n");
  EXPECT_EQ(sample[75], "A75.ZIP  1  Entry\r\n");
  EXPECT_EQ(sample[150], "C0.ZIP  1  Entry\r\n");
  EXPECT_EQ(sample.back(), "C49.ZIP  1  Entry\r\n");
}

TEST_F(SampleHome, AlternateDescriptionFilesAreSampledAndNoDirectoryFileGivesNone) {
  // Runs before MYCD.DAT is written: a missing directory file gives an empty sample.
  EXPECT_TRUE(sample_entry_pieces(conversion_job("MYCD", 0, 1)).empty());
  tmp.write("MYCD.DAT", "MYCD.BBS  AP\r\nA  1  ALT\\XXX1.YYY\r\n");
  tmp.write("ALT/XXX1.YYY", "ALT.ZIP  12  From the alternate file\r\n");
  // The directory's own file exists too, so the result shows that the alternate named in the third
  // column replaces it rather than adding to it.
  tmp.write("drives/D/A/FILES.BBS", "OWN.ZIP  12  Not this one\r\n");
  EXPECT_EQ(sample_entry_pieces(conversion_job("MYCD", 0, 1)),
            std::vector<std::string>{"ALT.ZIP  12  From the alternate file\r\n"});
}

}  // namespace
}  // namespace vlm
