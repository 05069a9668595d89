/*
 * Builds code points from UTF-8 bytes; the lead byte sets how many continuation bytes follow and
 * the smallest value they may give.
 */
#include "platform/utf8_decoder.h"

namespace vlm {

Utf8Decoder::Step Utf8Decoder::feed(std::uint8_t b) {
  using Kind = Step::Kind;
  if (left_ == 0) {
    if (b < 0x80) return {Kind::character, b, false};
    if (b >= 0xC2 && b <= 0xDF) {
      code_point_ = b & 0x1F;
      left_ = 1;
      minimum_ = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      code_point_ = b & 0x0F;
      left_ = 2;
      minimum_ = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      code_point_ = b & 0x07;
      left_ = 3;
      minimum_ = 0x10000;
    } else {
      return {Kind::error, 0, false};
    }
    return {};
  }
  if ((b & 0xC0) != 0x80) {
    // Back at the start, so the same byte can be fed again as a lead byte.
    left_ = 0;
    return {Kind::error, 0, true};
  }
  // Each byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
  code_point_ = (code_point_ << 6) | (b & 0x3F);
  if (--left_ > 0) return {};
  const char32_t cp = code_point_;
  if (cp < minimum_ || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {Kind::error, 0, false};
  return {Kind::character, cp, false};
}

}  // namespace vlm
