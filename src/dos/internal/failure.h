#pragma once
// Recording failures for the results that report them and the
// critical-error hook, and the injected faults that make an operation fail.
#include <cstddef>
#include <functional>

#include "dos/faults.h"
#include "dos/reasons.h"

namespace vlm::dos::detail {

struct ErrorState {
  // The last failure, for the result of the call that met it.
  Failure failure;
  std::function<void(int)> hook;
};

// The faults a test has injected, and the calls counted against them.
struct FaultState {
  Faults faults;
  bool active = false;
  int opens = 0;
  int reads = 0;
  int writes = 0;
  int closes = 0;
  long written = 0;
};

// DOS-style code of a host errno: 0 write protected, 2 not ready, 12 general
// failure, -1 when it is no device error.
int code_of_errno(int err);
// Records a failure and gives it back: a device error code (0 or more) goes
// to the critical-error hook.
Failure fail_with(const Failure& failure);
Failure fail_with_code(int code);
Failure fail_with_errno(int err);
// Records why an image cannot be used; it is no device error.
Failure fail_with_image(ImageError error, int error_number);
// The failure recorded last, for the result that reports it.
const Failure& last_failure();

// Each returns true when an injected fault makes this operation fail (and has
// reported it already, as last_failure()).
bool open_fault();
bool read_fault();
bool write_fault();
bool close_fault();
// Bytes of a write of n that may still go out under the write limit; when
// fewer than n, the fault is reported.
std::size_t write_allowance(std::size_t n);

}  // namespace vlm::dos::detail
