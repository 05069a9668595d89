#pragma once
// How the DOS layer reports a failed operation: a DOS-style code to ask for,
// and a hook called at every device error.
#include <functional>

namespace vlm::dos {

// DOS-style code of the last failed operation (critical-error codes: 0 write
// protected, 2 not ready, 12 general failure), -1 when it was no device error.
int last_error();
// Called with the DOS-style code whenever a device error occurs.
void set_critical_error_hook(std::function<void(int code)> hook);

}  // namespace vlm::dos
