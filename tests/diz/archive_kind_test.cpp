/*
 * Checks that an archive's format is told from its leading bytes alone, first on archives written
 * by the test packers and then on hand-made heads. The hand-made ones cover formats that are
 * recognised but can't be read, and near misses that must give `none`.
 */
#include "diz/archive_kind.h"

#include <gtest/gtest.h>

#include <string>

#include "testkit/archive_maker.h"

namespace vlm::diz {
namespace {

ArchiveKind kind_of(const std::string& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // Passes no more than the head that `archive_kind` needs, and `min` keeps the span inside
  // shorter input such as "PK" or an empty string.
  return archive_kind(std::span<const unsigned char>(p, std::min(bytes.size(), archive_head_bytes)));
}

TEST(ArchiveKind, WrittenArchivesAreToldByTheirFirstBytes) {
  const std::vector<test::Member> one = {{"FILE_ID.DIZ", "A game", false}};
  EXPECT_EQ(kind_of(test::make_zip(one)), ArchiveKind::zip);
  EXPECT_EQ(kind_of(test::make_7z(one)), ArchiveKind::seven_zip);
  EXPECT_EQ(kind_of(test::make_lha(one)), ArchiveKind::lha);
  EXPECT_EQ(kind_of(test::make_cab(one)), ArchiveKind::cab);
  EXPECT_EQ(kind_of(test::make_rar(one)), ArchiveKind::rar);
}

TEST(ArchiveKind, SignaturesOfTheFormatsWithoutReader) {
  struct Case {
    std::string head;
    ArchiveKind kind;
  };
  std::string zoo = "ZOO 2.10 Archive.\x1A";
  // The explicit length is needed because the piece starts with NUL bytes, where a plain literal
  // would end. After 18 bytes of text and two NULs, the magic stands at offset 20.
  zoo += std::string("\0\0\xDC\xA7\xC4\xFD", 6);
  const Case cases[] = {
      {std::string("\x60\xEA\x29\x00\x1E\x07\x01", 7), ArchiveKind::arj},
      {zoo, ArchiveKind::zoo},
      {std::string("\x1A\x08GAME.EXE\0\x10\0\0\0", 14), ArchiveKind::arc},
      {std::string("\x1A\x0BGAME.EXE\0\x10\0\0\0", 14), ArchiveKind::pak},
      // Near misses: a text file, a 0x1A with a name that never ends, an
      // LHA-like method without its closing dash, ZOO text without magic.
      {"Hello, world\r\n", ArchiveKind::none},
      {std::string("\x1A\x02GAMEGAMEGAMEGAMEGAME", 22), ArchiveKind::none},
      {std::string("\x1A\x00GAME\0", 7), ArchiveKind::none},
      {"xx-lh5x", ArchiveKind::none},
      {"ZOO 2.10 Archive.", ArchiveKind::none},
      {"PK", ArchiveKind::none},
      {"", ArchiveKind::none},
  };
  for (const Case& c : cases) {
    // PrintToString escapes the control bytes, so a failing head can be read in the message.
    EXPECT_EQ(kind_of(c.head), c.kind) << testing::PrintToString(c.head);
  }
  EXPECT_FALSE(has_reader(ArchiveKind::arj));
  EXPECT_TRUE(has_reader(ArchiveKind::cab));
}

}  // namespace
}  // namespace vlm::diz
