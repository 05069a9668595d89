// Descriptions cut back to what one line holds, at a word boundary.
#include "convert/description_cut.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlm {
namespace {

struct CutCase {
  std::string what;
  std::string text;
  // The most characters that may be kept. It also serves as an index: the character at
  // text[limit], just past the kept part, decides whether the cut falls on a word boundary.
  std::size_t limit;
  std::string kept;
};

TEST(DescriptionCut, KeepsTheLongestBeginningThatABlankFollows) {
  // Trailing blanks go only when something is cut. At limit 10, "Disk tools now" has its blank at
  // index 10 and keeps ten characters; "Disk toolsX now" falls back to the blank at index 4.
  const std::vector<CutCase> cases = {
      {"short enough", "Disk tools", 10, "Disk tools"},
      {"short, trailing blanks kept", "Disk  ", 10, "Disk  "},
      {"blank exactly at the limit", "Disk tools now", 10, "Disk tools"},
      {"blank one past the limit", "Disk toolsX now", 10, "Disk"},
      {"cut inside a word", "Disk toolkit", 10, "Disk"},
      {"blanks before the cut removed", "Disk   toolkit", 10, "Disk"},
      {"no blank at or before the limit", "Supercalifragilistic tools", 10, "Supercalif"},
      {"only blank past the limit", "Abcdefghijk lm", 10, "Abcdefghij"},
      {"limit zero", "Disk tools", 0, ""},
  };
  for (const CutCase& c : cases) EXPECT_EQ(cut_description(c.text, c.limit), c.kept) << c.what;
}

}  // namespace
}  // namespace vlm
