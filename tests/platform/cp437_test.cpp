// The PC character set: glyphs, UTF-8, the way back from Unicode and the
// plain-ASCII stand-ins.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace vlm::cp437 {
namespace {

TEST(Cp437, GlyphsThatAreEasilyConfused) {
  struct Case {
    std::uint8_t code;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x07, U'\u2022'}, {0x0D, U'\u266A'}, {0x14, U'\u00B6'}, {0x15, U'\u00A7'},
      {0x7F, U'\u2302'}, {0x9B, U'\u00A2'}, {0x9E, U'\u20A7'}, {0x9F, U'\u0192'}, {0xA9, U'\u2310'},
      {0xB3, U'\u2502'}, {0xBA, U'\u2551'}, {0xBF, U'\u2510'}, {0xC0, U'\u2514'}, {0xC4, U'\u2500'},
      {0xCD, U'\u2550'}, {0xD9, U'\u2518'}, {0xDA, U'\u250C'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
      {0xE6, U'\u00B5'}, {0xEE, U'\u03B5'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'},
      {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<std::uint32_t>(to_unicode(c.code)), static_cast<std::uint32_t>(c.glyph))
        << "code " << int{c.code};
  }
  EXPECT_EQ(to_utf8(0xC4), "\xE2\x94\x80");
  EXPECT_EQ(to_utf8(0x81), "\xC3\xBC");
  EXPECT_EQ(to_utf8('A'), "A");
}

TEST(Cp437, EveryCodeHasItsOwnGlyphAndComesBackFromIt) {
  // A mistyped table entry shows up as two codes sharing a glyph.
  for (int code = 1; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    auto back = from_unicode(to_unicode(c));
    ASSERT_TRUE(back.has_value()) << "code " << code;
    EXPECT_EQ(int{*back}, code) << "code " << code;
  }
  // The single and double line-drawing range holds only box-drawing glyphs.
  for (int code = 179; code <= 218; ++code) {
    const char32_t g = to_unicode(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(g >= U'\u2500' && g <= U'\u257F') << "code " << code;
  }
  EXPECT_FALSE(from_unicode(U'\u20AC').has_value()) << "the euro sign has no code";
}

TEST(Cp437, AsciiStandInsKeepTheLayoutAndLookAlike) {
  struct Case {
    std::uint8_t code;
    char ascii;
  };
  const Case cases[] = {
      {0x00, ' '}, {'A', 'A'},  {'~', '~'},  {0xDA, '+'}, {0xBF, '+'}, {0xC0, '+'}, {0xD9, '+'},
      {0xC9, '+'}, {0xB3, '|'}, {0xBA, '|'}, {0xC4, '-'}, {0xCD, '-'}, {0x81, 'u'}, {0x8E, 'A'},
      {0xA5, 'N'}, {0xB1, '#'}, {0x18, '^'}, {0x1B, '<'},
      // The non-breaking space looks like a blank, and so must its stand-in.
      {0xFF, ' '}, {0xFA, '.'}, {0xF9, '.'}, {0xAE, '<'}, {0xAF, '>'}, {0xF8, 'o'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_ascii(c.code), c.ascii) << "code " << int{c.code};
  }
}

}  // namespace
}  // namespace vlm::cp437
