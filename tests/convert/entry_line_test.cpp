#include "convert/entry_line.h"

#include <gtest/gtest.h>

#include "convert/conversion.h"

namespace vlm {
namespace {

struct EntryCase {
  std::string piece;
  int date_stamps;
  int filelength;
  bool accepted;
  std::string name;
  std::string description;
};

TEST(EntryLine, SplitsNameAndDescription) {
  const EntryCase cases[] = {
      {"GAME.ZIP  12345  Great game\r\n", 0, 1, true, "GAME.ZIP", "Great game"},
      {"GAME.ZIP  12345  Great game\r\n", 0, 0, true, "GAME.ZIP", "12345  Great game"},
      {"GAME.ZIP 12345 12-31-95 Great game\r\n", 1, 1, true, "GAME.ZIP", "Great game"},
      {"GAME.ZIP 12345 12-31-95 Great game\r\n", 0, 1, true, "GAME.ZIP", "12-31-95 Great game"},
      {"GAME.ZIP 12-31-95 Great game\r\n", 1, 0, true, "GAME.ZIP", "Great game"},
      // The length glued to the name is dropped with the rest of the token.
      {"GAMEXXXX.ZIP12345 Great game\r\n", 0, 1, true, "GAMEXXXX.ZIP", "Great game"},
      {"GAMEXXXX.ZIP12345 Great game\r\n", 0, 0, true, "GAMEXXXX.ZIP", "Great game"},
      {"GAME.ZIP  12345  12-31-95\r\n", 1, 1, true, "GAME.ZIP", ""},
      {"GAME.ZIP  12345  12-31-95   \r\n", 1, 1, true, "GAME.ZIP", ""},
      {"GAME.ZIP  12345\r\n", 0, 1, true, "GAME.ZIP", ""},
      {"GAME.ZIP  1  Version 2.0 of it\r\n", 1, 1, true, "GAME.ZIP", "Version 2.0 of it"},
      {"GAME.ZIP  1  Trailing   \r\n", 0, 1, true, "GAME.ZIP", "Trailing   "},
      {"GAME.ZIP  1  no line end", 0, 1, true, "GAME.ZIP", "no line end"},
      {"game.zip  1  Lower case\r\n", 0, 1, true, "game.zip", "Lower case"},
      // 7 characters with the line end are too short; 11 are enough.
      {"A.ZIP\r\n", 0, 1, false, "", ""},
      {"A.ZIP 1 x\r\n", 0, 1, true, "A.ZIP", "x"},
      {"1234567890", 0, 0, false, "", ""},
      {" GAME.ZIP  12345  Continued description line\r\n", 0, 1, false, "", ""},
      {"\tGAME.ZIP  12345  Continued description line\r\n", 0, 1, false, "", ""},
      // A name alone on its line does not keep the line end.
      {"ABCDEFG.ZIP\r\n", 0, 1, true, "ABCDEFG.ZIP", ""},
      {"ABCDEFGH.ZIP\r\n", 0, 0, true, "ABCDEFGH.ZIP", ""},
      {"ABCDEFGHIJKLMN\r\n", 0, 0, true, "ABCDEFGHIJKL", ""},
      // Only the blank ends the name: a CR inside the token stays in it.
      {"ABC\rDEF.ZIP  1  x\r\n", 0, 0, true, "ABC\rDEF.ZIP", "1  x"},
      {"ABCDEFGHIJKL\rMORE  Glued\r\n", 0, 0, true, "ABCDEFGHIJKL", "Glued"},
      // Twelve characters are a whole name, not a name glued to more.
      {"ABCDEFGH.ZIP  12345  Twelve characters\r\n", 0, 1, true, "ABCDEFGH.ZIP", "Twelve characters"},
      {"ABCDEFGH.ZIP12345 12-31-95 Glued and dated\r\n", 1, 1, true, "ABCDEFGH.ZIP", "Glued and dated"},
  };
  for (const EntryCase& c : cases) {
    const auto entry = split_entry(c.piece, c.date_stamps, c.filelength);
    const std::string where = testing::PrintToString(c.piece) + " dates " +
                              std::to_string(c.date_stamps) + " length " + std::to_string(c.filelength);
    ASSERT_EQ(entry.has_value(), c.accepted) << where;
    if (!entry) continue;
    EXPECT_EQ(entry->file_name, c.name) << where;
    EXPECT_EQ(entry->description, c.description) << where;
  }
}

TEST(EntryLine, LongPiecesAreCutAfterTheNinetySeventhCharacter) {
  const std::string body = "GAME.ZIP  1  " + std::string(150 - 13 - 2, 'x');
  const std::string line150 = body + "\r\n";
  ASSERT_EQ(line150.size(), 150u);
  const std::string clipped = clip_piece(line150);
  EXPECT_EQ(clipped, line150.substr(0, 97) + "\r\n");
  const auto entry = split_entry(clipped, 0, 1);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->description, std::string(97 - 13, 'x'));

  // 98 characters with the line end stay whole; 99 are cut.
  const std::string line98 = std::string(96, 'a') + "\r\n";
  EXPECT_EQ(clip_piece(line98), line98);
  const std::string line99 = std::string(97, 'a') + "\r\n";
  EXPECT_EQ(clip_piece(line99), line99);
  // Pieces whose cut shows: 98 characters without a line end stay, 99 lose
  // their last two to CR LF.
  EXPECT_EQ(clip_piece(std::string(98, 'c')), std::string(98, 'c'));
  EXPECT_EQ(clip_piece(std::string(98, 'c') + "\n"), std::string(97, 'c') + "\r\n");
  EXPECT_EQ(clip_piece(std::string(99, 'c')), std::string(97, 'c') + "\r\n");
  const std::string line100 = std::string(98, 'a') + "\r\n";
  EXPECT_EQ(clip_piece(line100), std::string(97, 'a') + "\r\n");

  // A piece without line end longer than 98 gets one.
  EXPECT_EQ(clip_piece(std::string(499, 'b')), std::string(97, 'b') + "\r\n");
}

TEST(EntryLine, NulEndsThePiece) {
  const std::string piece("GAME.ZIP  1  Good\0\r\nGARBAGE", 27);
  EXPECT_EQ(clip_piece(piece), "GAME.ZIP  1  Good");
  EXPECT_EQ(clip_piece(std::string("\0GAME.ZIP  1  x\r\n", 17)), "");
  EXPECT_FALSE(split_entry(clip_piece(std::string("GAME\0.ZIP  1  x\r\n", 17)), 0, 1));
}

TEST(EntryLine, PlainFileNames) {
  for (const char* good : {"GAME.ZIP", "A", "...A", "X.Y.Z"}) EXPECT_TRUE(is_plain_file_name(good)) << good;
  for (const char* bad : {"", ".", "..", "..\\SECRET", "SUB/FILE", "C:FILE", "\\ROOT.TXT", "A:"})
    EXPECT_FALSE(is_plain_file_name(bad)) << bad;
}

TEST(DateStamp, Classification) {
  struct Case {
    std::string text;
    bool stamp;
  };
  const Case cases[] = {
      {"12-31-95", true},
      {"31.12.1995", true},
      {"95/12/31", true},
      {"1.2.3.4", true},
      {"   12-31-95 Great game", true},
      {"12-31-95Great", true},
      {"Version 2.0", false},
      {"1995 edition", false},
      {"", false},
      {"        ", false},
      {"12-3", false},         // three digits
      {"1234 x", false},       // no punctuation
      {"12345-x", false},      // one punctuation character
      {"1234  --", true},      // blanks count as neither
      {"Great 12-31-95", false},
      {"abcd12-31-95", false},  // only the first 8 characters count
      {"123456-7.", false},      // the 9th character does not count
      {"   123456-7.", false},   // counted from the first character after the blanks
      {"12\xB3" "31\xB3" "95", false},  // codes 128 to 255 are no punctuation
      {"12\t31\t95", false},   // neither are control characters
      {"[12]{34}", true},
      {"12:34:56", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_date_stamp(c.text), c.stamp) << testing::PrintToString(c.text);
}

}  // namespace
}  // namespace vlm
