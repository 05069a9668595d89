// Case-blind lookups in a held directory's names: only the two cases of a
// letter match each other, and among names that fold alike the twin rule
// picks one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/internal/name_index.h"

namespace vlm::dos::detail {
namespace {

struct LookupCase {
  const char* component;
  const char* found;  // nullptr: none
};

TEST(NameIndex, MatchesOnlyTheCasesOfALetter) {
  NameIndex index;
  // '[' and '{', '@' and '`', '^' and '~' differ in the bit that tells a
  // letter's cases apart, but are no letters.
  const std::vector<std::string> names = {"f00001.zip", "[A].TXT", "A@B", "X^Y", "Game.zip", "GAME.ZIP",
                                          "game.zip",   "1-2_3.Z", "\xe9t\xe9"};
  for (const std::string& n : names) index.add(n, 0);
  index.build();
  const LookupCase cases[] = {
      {"F00001.ZIP", "f00001.zip"}, {"f00001.zip", "f00001.zip"}, {"F00001.ZIQ", nullptr},
      {"F00001.ZI", nullptr},       {"[a].txt", "[A].TXT"},       {"{A}.TXT", nullptr},
      {"A`B", nullptr},             {"a@b", "A@B"},               {"X~Y", nullptr},
      {"x^y", "X^Y"},               {"1-2_3.z", "1-2_3.Z"},       {"1-2\x7f" "3.Z", nullptr},
      {"\xc9T\xc9", nullptr},       {"\xe9T\xe9", "\xe9t\xe9"},
      // Twins: the exact name, else the first in byte order.
      {"game.zip", "game.zip"},     {"Game.zip", "Game.zip"},     {"gAME.ZIP", "GAME.ZIP"},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.component);
    const NameIndex::Name* n = index.match(c.component);
    if (c.found == nullptr) {
      EXPECT_EQ(n, nullptr) << index.name(*n);
    } else {
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(index.name(*n), c.found);
    }
  }
}

}  // namespace
}  // namespace vlm::dos::detail
