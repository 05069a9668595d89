/*
 * Upper-cases a string in place and builds runs of blanks, treating negative counts as zero.
 */
#include "screen/text.h"

namespace vlm {

void upper_case(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n > 0 ? n : 0), ' '); }

}  // namespace vlm
