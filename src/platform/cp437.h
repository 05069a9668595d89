#pragma once
// Code page 437: the PC character set, as Unicode and as UTF-8.
#include <cstdint>
#include <optional>
#include <string>

namespace vlm::cp437 {

// Unicode code point shown for a code page 437 code (0 shows as a blank).
char32_t to_unicode(std::uint8_t code);
// The glyph as UTF-8.
const std::string& to_utf8(std::uint8_t code);
// Nearest plain ASCII for terminals without UTF-8 (frames become + - |).
char to_ascii(std::uint8_t code);
// The code page 437 code of a Unicode code point, if it has one.
std::optional<std::uint8_t> from_unicode(char32_t cp);

}  // namespace vlm::cp437
