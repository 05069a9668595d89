// The case-twin rule on its own: whatever order the host lists the names
// in, the exact name wins, else the first in byte order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dos/internal/host_names.h"

namespace vlm::dos::detail {
namespace {

struct TwinCase {
  const char* wanted;
  std::vector<std::string> names;  // every one folds as `wanted`
  const char* chosen;              // nullptr: none
};

const TwinCase twin_cases[] = {
    {"FILES.BBS", {}, nullptr},
    {"FILES.BBS", {"files.bbs"}, "files.bbs"},
    {"FILES.BBS", {"FILES.BBS"}, "FILES.BBS"},
    {"FILES.BBS", {"files.bbs", "Files.bbs", "fILES.BBS"}, "Files.bbs"},
    {"FILES.BBS", {"files.bbs", "FILES.BBS", "Files.bbs"}, "FILES.BBS"},
    // The exact name wins though others come before it in byte order.
    {"Files.bbs", {"FILES.BBS", "FiLES.BBS", "Files.bbs", "files.bbs"}, "Files.bbs"},
    {"fILE", {"FILE", "File", "file"}, "FILE"},
};

TEST(TwinRule, ExactElseFirstInByteOrderWhateverTheListingOrder) {
  for (const TwinCase& c : twin_cases) {
    std::vector<std::string> order = c.names;
    std::sort(order.begin(), order.end());
    do {
      std::string context = std::string(c.wanted) + " among";
      for (const std::string& n : order) context += " " + n;
      SCOPED_TRACE(context);

      TwinChoice<const std::string> choice(c.wanted);
      bool exact_seen = false;
      for (const std::string& n : order) {
        const bool more = choice.offer(n, &n);
        exact_seen = exact_seen || n == c.wanted;
        EXPECT_EQ(more, !exact_seen);
      }
      // The same rule over names that do not outlive the loop.
      bool any = false;
      std::string kept;
      for (const std::string& n : order) {
        if (twin_takes_place(std::string(n), c.wanted, any, kept)) kept = n;
        any = true;
      }

      if (c.chosen == nullptr) {
        EXPECT_EQ(choice.chosen(), nullptr);
      } else {
        ASSERT_NE(choice.chosen(), nullptr);
        EXPECT_EQ(*choice.chosen(), c.chosen);
        EXPECT_EQ(kept, c.chosen);
      }
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

// The probe's equality against the full comparison, for every pair of bytes
// (a few bytes apart by the case bit are no letters: [ {, @ `, 0xC9 0xE9).
TEST(FoldedNames, EqualExactlyWhereTheComparisonSaysSo) {
  int mismatches = 0;
  for (int x = 0; x < 256; ++x) {
    for (int y = 0; y < 256; ++y) {
      const std::string a = "F" + std::string(1, static_cast<char>(x)) + ".ZIP";
      const std::string b = "f" + std::string(1, static_cast<char>(y)) + ".zip";
      if (equal_folded(a, b) != (compare_folded(a, b) == 0) && ++mismatches <= 5) {
        ADD_FAILURE() << "bytes " << x << " and " << y;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_FALSE(equal_folded("GAME.ZIP", "GAME.ZI"));
  EXPECT_TRUE(equal_folded("", ""));
}

}  // namespace
}  // namespace vlm::dos::detail
