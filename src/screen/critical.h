#pragma once
// Device errors turned into ordinary failures: only the code is recorded.
#include <cstdint>

namespace vlm {

// -1: none so far; else the code of the most recent device error.
extern std::int16_t last_critical_error;

// Records the error code (low byte); the failing call has already failed.
void critical_error_handler(int device_word, int error_code);
// Sets last_critical_error to -1 and installs the handler on the platform's hook.
void install_critical_error_handler();

}  // namespace vlm
