#pragma once
// UTF-8, one byte at a time: for the keyboard, whose bytes come as they are
// typed, and for host text shown on the screen.
#include <cstdint>

namespace vlm {

class Utf8Decoder {
 public:
  struct Step {
    enum class Kind { more, character, error } kind = Kind::more;
    char32_t code_point = 0;  // with character
    // With error: the byte was not part of the broken character and is to be
    // read again (fed afresh once the decoder is back at the start).
    bool reread = false;
  };

  // Feeds one byte. Overlong forms, surrogates, code points above U+10FFFF,
  // stray continuation bytes and bytes that start nothing are errors.
  Step feed(std::uint8_t byte);
  // A character is begun and not finished.
  bool pending() const { return left_ > 0; }
  void reset() { left_ = 0; }

 private:
  char32_t code_point_ = 0;
  int left_ = 0;          // continuation bytes still expected
  char32_t minimum_ = 0;  // smallest code point for this length (no overlongs)
};

}  // namespace vlm
