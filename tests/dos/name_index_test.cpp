// Case-blind lookups in a held directory's names: only the two cases of a
// letter match each other, and among names that fold alike the twin rule
// picks one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dos/internal/host_names.h"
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

// What the index must answer, found by looking at every name.
const std::string* expected_match(const std::vector<std::string>& names, const std::string& component) {
  const std::string* chosen = nullptr;
  for (const std::string& n : names) {
    if (compare_folded(n, component) != 0) continue;
    if (n == component) return &n;
    if (chosen == nullptr || n < *chosen) chosen = &n;
  }
  return chosen;
}

void expect_matches_as_every_name_says(const std::vector<std::string>& names,
                                       const std::vector<std::string>& components) {
  NameIndex index;
  for (const std::string& n : names) index.add(n, 0);
  index.build();
  for (const std::string& c : components) {
    const std::string* want = expected_match(names, c);
    const NameIndex::Name* got = index.match(c);
    if (want == nullptr) {
      EXPECT_EQ(got, nullptr) << '"' << c << "\" found \"" << index.name(*got) << '"';
    } else if (got == nullptr) {
      ADD_FAILURE() << '"' << c << "\" found nothing, not \"" << *want << '"';
    } else {
      EXPECT_EQ(index.name(*got), *want) << '"' << c << '"';
    }
  }
}

// A name with no other that folds as it does is taken at once, whatever its
// case; names that do fold alike still get the twin rule. Names of every
// length the index reads in whole words or byte by byte, crowded into a
// small table so that unrelated names share the probe paths.
TEST(NameIndex, EveryLookupAgreesWithTheRuleOverAllNames) {
  const std::vector<std::string> names = {
      "f00001.zip", "F00002.ZIP", "f00003.zip", "F00003.ZIP", "f00004.Zip", "F00004.zIP", "f00004.zip",
      "abcdefgh",   "ABCDEFGH",   "abcdefgi",   "ab",         "AB",         "a",          "Z",
      "readme",     "READ.ME",    "Read.me",    "a{b",        "a[B",        "x@yzabcd",   "X`YZABCD",
      "abcdefghijklmnopq",      "ABCDEFGHIJKLMNOPq", "abcdefghijklmnopr", "0123456789ABCDEF", "0123456789abcdeg"};
  std::vector<std::string> components = names;
  for (const std::string& n : names) {
    std::string upper = fold(n);
    std::string lower = n;
    for (char& ch : lower) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    components.push_back(upper);
    components.push_back(lower);
    // Near misses: the case bit flipped on a byte that is no letter, and
    // one byte changed in the first, last and overlapping parts.
    for (std::size_t i : {std::size_t{0}, n.size() / 2, n.size() - 1}) {
      std::string miss = n;
      miss[i] = static_cast<char>(miss[i] ^ 0x01);
      components.push_back(miss);
    }
  }
  for (const char* absent : {"", "f00005.zip", "A[b", "a{B", "X@YZABCD", "abcdefghijklmnop", "abcdefghijklmnopqr"}) {
    components.emplace_back(absent);
  }
  expect_matches_as_every_name_says(names, components);
}

// Every byte against every other at a place read in a whole word, and at
// one read only in a name's last, overlapping word. Each directory holds the
// names whose byte there has the case bit, or those whose byte lacks it, so
// a byte that only looks like a letter's other case finds nothing.
TEST(NameIndex, WordsCompareAsTheFoldedBytesDo) {
  for (const std::size_t at : {std::size_t{1}, std::size_t{9}}) {
    for (const int case_bit : {0, 0x20}) {
      SCOPED_TRACE(std::to_string(at) + " " + std::to_string(case_bit));
      std::vector<std::string> names;
      std::vector<std::string> components;
      for (int x = 0; x < 256; ++x) {
        std::string n = "f00001.zip";
        n[at] = static_cast<char>(x);
        if ((x & 0x20) == case_bit) names.push_back(n);
        components.push_back(n);
      }
      expect_matches_as_every_name_says(names, components);
    }
  }
}

// Two names of one size whose hashes meet (one slot of a small table, one
// tag) are still told apart by their bytes, alone in the table or together.
TEST(NameIndex, NamesWhoseHashesMeetAreToldApart) {
  std::vector<std::string> met;
  std::vector<std::uint32_t> seen;
  for (int k = 0; met.empty() && k < 100000; ++k) {
    const std::string n = "f" + std::to_string(100000 + k) + ".zip";
    const std::uint32_t key = NameIndex::hash_folded(n) & 0xFF00000Fu;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (seen[i] == key) met = {"f" + std::to_string(100000 + static_cast<int>(i)) + ".zip", n};
    }
    seen.push_back(key);
  }
  ASSERT_EQ(met.size(), 2u);
  const std::vector<std::string> components = {met[0], met[1], fold(met[0]), fold(met[1])};
  expect_matches_as_every_name_says({met[0]}, components);
  expect_matches_as_every_name_says({met[1]}, components);
  expect_matches_as_every_name_says(met, components);
}

}  // namespace
}  // namespace vlm::dos::detail
