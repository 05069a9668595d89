/*
 * Feeds raw description texts to diz_one_line() and checks that one line comes back, with single
 * blanks between the words and none at either end.
 */
#include "diz/diz_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vlm::diz {
namespace {

TEST(DizText, LinesJoinedScreenCodesAndControlBytesGone) {
  struct Case {
    std::string diz;
    std::string line;
  };
  // Blanks, tabs and line ends all part words, while other control bytes vanish without leaving a
  // blank, so "Glued\x01word" becomes one word. Bytes from 0x80 up are kept.
  const Case cases[] = {
      {"Super Game v1.0\r\n  The best game\r\n\r\n   ever made  \r\n", "Super Game v1.0 The best game ever made"},
      {"One\nTwo\rThree\r\n", "One Two Three"},
      {"  Leading and trailing  ", "Leading and trailing"},
      {"\x1B[1;33mYellow\x1B[0m text", "Yellow text"},
      {"Broken \x1B[12\nescape", "Broken escape"},  // a line end ends a broken sequence
      {"Lone \x1B" "escape", "Lone escape"},
      {"Tab\tbetween\t\tand  runs   of blanks", "Tab between and runs of blanks"},
      {"Bell\x07 and DEL\x7F and EOF\x1A", "Bell and DEL and EOF"},
      {"Glued\x01word", "Gluedword"},
      {"\xC9\xCD\xBB Box \xB0\xB1\xB2", "\xC9\xCD\xBB Box \xB0\xB1\xB2"},
      {std::string("Nul\0inside", 10), "Nulinside"},
      {"\r\n \t \r\n", ""},
      {"", ""},
      {"\x1B[", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(diz_one_line(c.diz), c.line) << testing::PrintToString(c.diz);
  }
}

TEST(DizText, HugeTextStaysOneLineWithSingleBlanks) {
  std::string diz;
  for (int i = 0; i < 5000; ++i) diz += "  word\t\r\n\x1B[5m";
  const std::string line = diz_one_line(diz);
  // 5000 words of 4 letters with 4999 single blanks between them make 24999.
  EXPECT_EQ(line.size(), 5000u * 5 - 1);
  EXPECT_EQ(line.find("  "), std::string::npos);
  EXPECT_EQ(line.substr(0, 10), "word word ");
}

}  // namespace
}  // namespace vlm::diz
