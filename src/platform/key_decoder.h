#pragma once
// Turns the bytes a terminal sends into PC keys (character code, scan code).
// Pure: bytes in, keys out. An escape sequence or a UTF-8 character that is
// still incomplete is held until more bytes come or the caller reports that
// none came within the short Esc delay (on_timeout()).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc_keys.h"
#include "platform/utf8_decoder.h"

namespace vlm {

class KeyDecoder {
 public:
  // Wait for the rest of a sequence this long before taking what is held as
  // typed keys (a lone Esc, Alt+O, ...).
  static constexpr int esc_delay_ms = 25;

  // Feeds one byte; complete keys are appended to `out`.
  void feed(std::uint8_t byte, std::vector<Key>& out);
  void feed(std::string_view bytes, std::vector<Key>& out);
  // Bytes are held that need more input or a timeout.
  bool pending() const { return state_ != State::ground; }
  // No more bytes came in time: what is held becomes keys or is dropped.
  void on_timeout(std::vector<Key>& out);

 private:
  // esc_esc: two Escs, either typed or the first one standing for Alt
  // before a cursor key's sequence.
  enum class State { ground, esc, esc_esc, csi, ss3, linux_fn, utf8 };

  void finish_csi(std::uint8_t final_byte, std::vector<Key>& out);
  void finish_ss3(std::uint8_t final_byte, std::vector<Key>& out);
  void ground_byte(std::uint8_t byte, std::vector<Key>& out);
  void reset();

  State state_ = State::ground;
  std::string params_;         // parameter bytes of a CSI or SS3 sequence
  bool alt_prefix_ = false;    // the sequence came after an extra Esc (Alt)
  Utf8Decoder utf8_;           // a typed character beyond ASCII
};

// The PC key for a printable ASCII character or control code as typed on a
// US keyboard (character code, scan code).
Key ascii_key(std::uint8_t ch);
// Alt with a letter: character 0 and the letter's scan code.
Key alt_letter_key(std::uint8_t letter);

}  // namespace vlm
