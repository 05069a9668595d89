/*
 * Folds ASCII case, cuts text at a NUL and makes runs of blanks.
 */
#include "text/text.h"

namespace vlm {

void upper_case(std::string& text) {
  for (char& c : text) {
    c = ascii_upper(c);
  }
}

std::string upper_cased(std::string_view text) {
  std::string out(text);
  upper_case(out);
  return out;
}

std::string_view until_nul(std::string_view text) { return text.substr(0, text.find('\0')); }

// Clamped before use, as a negative count would convert to a huge size.
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n > 0 ? n : 0), ' '); }

}  // namespace vlm
