// A name in any case checked without upper-casing it first must get the
// answer its upper-cased copy gets.
#include <gtest/gtest.h>

#include <string>

#include "dos/internal/host_names.h"
#include "dos/names.h"

namespace vlm::dos {
namespace {

TEST(DosNames, AnyCaseNameIsValidExactlyAsItsUpperCasedCopy) {
  // Every name of up to four characters from an alphabet of edges: both
  // cases of letters, the bytes next to the letters' ranges, the point, and
  // the letters of the device names.
  const std::string alphabet = "aAzZ.@[`{~\x7f\x80 cCoOnNlLpP1";
  const auto check = [&](const std::string& n) {
    EXPECT_EQ(valid_once_upper_cased(n), valid_dos_name(detail::fold(n))) << '"' << n << '"';
  };
  for (std::size_t size = 0; size <= 4; ++size) {
    std::string n(size, ' ');
    const std::size_t count = [&] {
      std::size_t c = 1;
      for (std::size_t i = 0; i < size; ++i) c *= alphabet.size();
      return c;
    }();
    for (std::size_t k = 0; k < count; ++k) {
      std::size_t rest = k;
      for (std::size_t i = 0; i < size; ++i) {
        n[i] = alphabet[rest % alphabet.size()];
        rest /= alphabet.size();
      }
      check(n);
    }
  }
  // Longer names at the limits of the two fields.
  for (const char* n : {"abcdefgh", "abcdefghi", "abcdefgh.xyz", "abcdefgh.xyzw", "abcdefghi.x", "a.bcd",
                        "a.b.c", "a.", ".abc", "Con.txt", "lPt3.x", "com4.zip", "Com5", "nul.", "f00001.zip",
                        "F00001.ZIP", "Game.Zip", "abc\x80" "defg.h", "abcd efg.h", "abcdefg.h{", "abcdefg.h[",
                        "aux.a.b", "prn.abcd"}) {
    check(n);
  }
  EXPECT_TRUE(valid_once_upper_cased("f00001.zip"));
  EXPECT_FALSE(valid_once_upper_cased("Con.txt"));
}

}  // namespace
}  // namespace vlm::dos
