// The options decided for one description file from its own judged lines.
#include "convert/dialect_decision.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vlm {
namespace {

TEST(DialectDecision, TokensThatStateATrueLength) {
  struct Case {
    std::string token;
    std::int64_t length;
    bool states;
  };
  // Separators count only as thousands marks: 3,712.000 has the right digits but mixes two marks,
  // and 1.2 without M is not 12. K and M may be rounded either way: 27 * 1024 + 500 lies between
  // 27K and 28K, so both state it, while 26K and 29K are a step too far. 1205000 / 1048576 is
  // about 1.15, so 1.2M holds.
  const std::vector<Case> cases = {
      {"12345", 12345, true},     {"12346", 12345, false},   {"0012345", 12345, true},
      {"3,712", 3712, true},      {"3.712", 3712, true},     {"1'234'567", 1234567, true},
      {"3,71", 3712, false},      {"3,712.000", 3712000, false}, {"3,7120", 3712, false},
      {"27K", 27 * 1024, true},   {"27k", 27 * 1024 + 500, true}, {"28K", 27 * 1024 + 500, true},
      {"27KB", 27 * 1024, true},  {"26K", 27 * 1024 + 500, false}, {"29K", 27 * 1024 + 500, false},
      {"1.2M", 1258291, true},    {"1.2M", 1205000, true},   {"1,2M", 1258291, true},
      {"1.3M", 1300000, true},    {"1.3M", 1258291, false},  {"1.2M", 1100000, false},
      {"1M", 1048576, true},      {"2M", 1258291, true},     {"1.25M", 3670016, false},
      {"0K", 100, true},          {"K", 0, false},           {"12-31-95", 123195, false},
      {"[0]", 0, false},          {"", 0, false},            {"1.2", 12, false},
  };
  for (const Case& c : cases) EXPECT_EQ(states_length(c.token, c.length), c.states) << c.token << " " << c.length;
  for (std::string_view counter : {"[0]", "[00]", "[17]"}) EXPECT_TRUE(is_download_counter(counter)) << counter;
  // A counter needs both square brackets and at least one digit, with nothing but digits between
  // them.
  for (std::string_view other : {"[]", "[a]", "0", "[0", "(0)"}) EXPECT_FALSE(is_download_counter(other)) << other;
}

TEST(DialectDecision, NamesThatAreJudged) {
  // The name comes back in the case it was written in. "-" stands in for no result, so a refused
  // line shows up as a failed comparison.
  EXPECT_EQ(judged_file_name("GAME.ZIP  123  Game\r\n").value_or("-"), "GAME.ZIP");
  EXPECT_EQ(judged_file_name("game.zip  123  Game\r\n").value_or("-"), "game.zip");
  // Refused here are an indented line, a name with nothing after it, a rule, a name running
  // straight into its size, a heading with a colon and a DOS device name.
  for (std::string_view piece : {"  GAME.ZIP  123  Game\r\n", "GAME.ZIP\r\n", "=========================\r\n",
                                   "Name      Size    Date\r\n", "GAMEXXXX.ZIP12345 Game\r\n",
                                   "Area: Games and more\r\n", "NUL.ZIP  Device\r\n"}) {
    if (piece.starts_with("Name")) {
      // A header word is a name like any other; only a missing file keeps it out.
      EXPECT_TRUE(judged_file_name(piece)) << piece;
    } else {
      EXPECT_FALSE(judged_file_name(piece)) << piece;
    }
  }
}

// A directory of files with known lengths.
TrueLength lengths(std::map<std::string, std::int64_t> files) {
  // The map is moved into the closure, so the returned function owns its files and can outlive
  // this call. nullopt means the file is not on the disc, which keeps its line from being judged.
  return [files = std::move(files)](std::string_view name) -> std::optional<std::int64_t> {
    std::string upper(name);
    // Only the looked-up name is raised to capitals, so the keys of the map must be in capitals
    // already: "a.zip" finds "A.ZIP".
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    const auto it = files.find(upper);
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
}

// B.ZIP comes to 27748 bytes, so both 27748 and 27K state its length; 1258291 and 1.2M do the same
// for C.ZIP.
const std::map<std::string, std::int64_t> disc = {
    {"A.ZIP", 3712}, {"B.ZIP", 27 * 1024 + 100}, {"C.ZIP", 1258291}, {"D.ZIP", 500}, {"E.ZIP", 99999},
};

struct FileCase {
  std::string what;
  std::string bytes;
  // Empty when fewer than three lines could be judged, which differs from a decision for neither
  // option.
  std::optional<DialectChoice> choice;
};

TEST(DialectDecision, OneFileDecidedFromItsOwnJudgedLines) {
  const DialectChoice length_only{true, false};
  const DialectChoice length_and_dates{true, true};
  const DialectChoice dates_only{false, true};
  const DialectChoice neither{false, false};
  // An option needs more than half of the judged lines: two lengths in four give neither. If
  // missing files counted, their four lines would leave the three lengths at 3 of 7 and turn the
  // column off.
  const std::vector<FileCase> cases = {
      {"byte counts", "A.ZIP 3712 One\r\nB.ZIP 27748 Two\r\nC.ZIP 1258291 Three\r\n", length_only},
      {"separators, K and M", "A.ZIP  3,712  One\r\nB.ZIP  27K  Two\r\nC.ZIP  1.2M  Three\r\n", length_only},
      {"counters and dates", "A.ZIP [0] 01-02-95 One\r\nB.ZIP [00] 01-02-95 Two\r\nC.ZIP [3] 03-04-96 Three\r\n",
       length_and_dates},
      {"no column", "A.ZIP  Tool one\r\nB.ZIP  Tool two\r\nC.ZIP  Tool three\r\n", neither},
      {"dates, no column, LF only", "a.zip 01/02/95 One\nb.zip 01/02/1995 10:30 Two\nc.zip 03/04/96 Three\n",
       dates_only},
      // Numbers that are not the files' lengths are descriptions.
      {"descriptions beginning with numbers", "A.ZIP 3 in a row\r\nB.ZIP 100 games\r\nC.ZIP 2 player chess\r\n",
       neither},
      // The banner, the rule and the index name nothing on the disc.
      {"banner and index at the head",
       "Name      Size   Description\r\n========================\r\nGAMES     Games area\r\nUTILS     Utilities\r\n"
       "TOOLS     Tools\r\nA.ZIP  3712  One\r\nB.ZIP  27748  Two\r\nC.ZIP  1258291  Three\r\n",
       length_only},
      {"missing files do not count",
       "X.ZIP Tool\r\nY.ZIP Tool\r\nZ.ZIP Tool\r\nW.ZIP Tool\r\nA.ZIP 3712 One\r\nB.ZIP 27748 Two\r\n"
       "C.ZIP 1258291 Three\r\n",
       length_only},
      {"two judged lines decide nothing", "A.ZIP 3712 One\r\nB.ZIP 27748 Two\r\nX.ZIP 1 Three\r\n", std::nullopt},
      {"continuation lines are not judged",
       "A.ZIP 3712 One\r\n                                  3712 more\r\nB.ZIP 27748 Two\r\n", std::nullopt},
      {"half is not most", "A.ZIP 3712 One\r\nB.ZIP 27748 Two\r\nC.ZIP Three\r\nD.ZIP Four\r\n", neither},
      {"dates judged after the column is cut",
       "A.ZIP 3712 01-02-95 One\r\nB.ZIP 27748 01-02-95 Two\r\nC.ZIP 1258291 Three\r\nD.ZIP 500 04-05-96 Four\r\n",
       length_and_dates},
  };
  for (const FileCase& c : cases) {
    const std::optional<DialectChoice> got = decide_dialect(c.bytes, lengths(disc));
    // This has to be an ASSERT: it ends the test on a mismatch, so inside the block below c.choice
    // is known to hold a value too.
    ASSERT_EQ(got.has_value(), c.choice.has_value()) << c.what;
    if (got) {
      EXPECT_EQ(got->length_column, c.choice->length_column) << c.what;
      EXPECT_EQ(got->strip_dates, c.choice->strip_dates) << c.what;
    }
  }
}

TEST(DialectDecision, LongLinesAreJudgedInTheConversionsPieces) {
  // The rest of a line past 499 characters is a piece of its own: it names
  // A.ZIP here, but only as the conversion reads it.
  const std::string bytes = "X.ZIP " + std::string(493, 'x') + "A.ZIP 3712 One\r\nB.ZIP 27748 Two\r\nC.ZIP 1258291 T\r\n";
  // "X.ZIP " and 493 filler characters make exactly 499, so the next piece starts at A.ZIP. X.ZIP
  // is not on the disc; without the split only B.ZIP and C.ZIP would be judged, too few for a
  // choice.
  const DialectVotes votes = judge_description(bytes, lengths(disc));
  EXPECT_EQ(votes.judged(), 3u);
  EXPECT_TRUE(votes.choice().value_or(DialectChoice{}).length_column);
}

TEST(DialectDecision, TheDiscMajorityForFilesThatCouldNotDecide) {
  DiscDialects none;
  EXPECT_EQ(none.majority(), (DialectChoice{false, false}));
  // One file of two is no majority, so a tie gives the same result as no decided file: no length
  // column, dates kept.
  DiscDialects tie;
  tie.decided({true, true});
  tie.decided({false, false});
  EXPECT_EQ(tie.majority(), (DialectChoice{false, false}));
  // Each option is counted by itself: the column has two of three files and so do the dates,
  // though only one file chose both.
  DiscDialects most;
  most.decided({true, false});
  most.decided({true, true});
  most.decided({false, true});
  EXPECT_EQ(most.majority(), (DialectChoice{true, true}));
  // Two more files without either option leave each at 2 of 5, so a majority already reached can
  // be lost again.
  most.decided({false, false});
  most.decided({false, false});
  EXPECT_EQ(most.majority(), (DialectChoice{false, false}));
}

}  // namespace
}  // namespace vlm
