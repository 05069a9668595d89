// Terminal input: bytes fed one at a time, with the Esc delay running out
// where the input holds 0xFF followed by anything but 0xFF (0xFF 0xFF feeds
// one 0xFF byte, as does a last lone 0xFF).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "platform/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vlm::KeyDecoder decoder;
  std::vector<vlm::Key> keys;
  std::size_t bytes_fed = 0;
  std::size_t checked = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && i + 1 < size && data[i + 1] != 0xFF) {
      decoder.on_timeout(keys);
      FUZZ_CHECK(!decoder.pending());
    } else {
      if (data[i] == 0xFF && i + 1 < size) ++i;
      decoder.feed(data[i], keys);
      ++bytes_fed;
    }
    // No byte yields more than one key, and none yields a key without a code.
    FUZZ_CHECK(keys.size() <= bytes_fed);
    for (; checked < keys.size(); ++checked) FUZZ_CHECK(keys[checked].ch != 0 || keys[checked].scan != 0);
  }
  // Whatever came before, the decoder is back in step after a timeout: a
  // letter typed then is that letter.
  decoder.on_timeout(keys);
  keys.clear();
  decoder.feed(std::uint8_t{'x'}, keys);
  FUZZ_CHECK(keys.size() == 1 && keys[0] == vlm::ascii_key('x'));
  FUZZ_CHECK(!decoder.pending());
  return 0;
}
