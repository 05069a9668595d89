#pragma once
// The hook the DOS layer calls at every device error; the failure itself
// comes back with the result of the call (result.h, status.h).
#include <functional>

namespace vlm::dos {

// Called with the DOS-style code (0 write protected, 2 not ready, 12 general
// failure) whenever a device error occurs.
void set_critical_error_hook(std::function<void(int code)> hook);

}  // namespace vlm::dos
