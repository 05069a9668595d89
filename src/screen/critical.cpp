/*
 * Keeps the low byte of the latest device error; a code of 0xFF is stored as 255, distinct from
 * -1.
 */
#include "screen/critical.h"

#include "dos/errors.h"

namespace vlm {

std::int16_t last_critical_error = -1;

void critical_error_handler(int /*device_word*/, int error_code) {
  last_critical_error = static_cast<std::int16_t>(error_code & 0xFF);
}

void install_critical_error_handler() {
  last_critical_error = -1;
  dos::set_critical_error_hook([](int code) { critical_error_handler(0, code); });
}

}  // namespace vlm
