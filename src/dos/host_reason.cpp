#include "dos/host_reason.h"

#include <cerrno>
#include <cstring>

namespace vlm::dos {

std::string host_reason(int error_number) {
  // strerror_r's GNU form may return a static text instead of filling the buffer.
  char buffer[128] = {};
  std::string text = ::strerror_r(error_number != 0 ? error_number : EIO, buffer, sizeof buffer);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace vlm::dos
