// Failures as DOS reports them: the critical-error hook for device errors,
// and the injected faults.
#include "dos/internal/failure.h"

#include <cerrno>
#include <utility>

#include "dos/errors.h"
#include "dos/internal/state.h"

namespace vlm::dos {
namespace detail {

int code_of_errno(int err) {
  switch (err) {
    case EROFS:
      // Zero is a device code here, which is why fail_with() tests for 0 or more.
      return 0;
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
      return 2;
    case EIO:
      return 12;
    default:
      return -1;
  }
}

Failure fail_with(const Failure& failure) {
  ErrorState& e = state().errors;
  // Recorded before the hook runs, so the hook can already read it through last_failure().
  e.failure = failure;
  if (failure.code >= 0 && e.hook) e.hook(failure.code);
  return failure;
}

Failure fail_with_code(int code) { return fail_with(Failure{code, 0}); }

// EIO gives code 12 and reaches the hook; ENOENT gives -1 and is only recorded.
Failure fail_with_errno(int err) { return fail_with(Failure{code_of_errno(err), err}); }

Failure fail_with_image(ImageError error, int error_number) { return fail_with(Failure{-1, error_number, error}); }

const Failure& last_failure() { return state().errors.failure; }

namespace {

Failure injected(const Faults& faults) { return Failure{faults.error_code, faults.host_errno}; }

// Counts one more call of a kind; the call numbered `at` fails and reports
// the injected code.
bool nth_call_fails(int FaultState::*count, int Faults::*at) {
  FaultState& f = state().faults;
  if (!f.active) return false;
  // Raised before the comparison, so calls number from 1: with a value of 3 the third call fails
  // and the fourth goes through. A value of 0 matches no call.
  if (++(f.*count) != f.faults.*at) return false;
  fail_with(injected(f.faults));
  return true;
}

}  // namespace

bool open_fault() { return nth_call_fails(&FaultState::opens, &Faults::fail_open_at); }
bool read_fault() { return nth_call_fails(&FaultState::reads, &Faults::fail_read_at); }
bool write_fault() { return nth_call_fails(&FaultState::writes, &Faults::fail_write_at); }
bool close_fault() { return nth_call_fails(&FaultState::closes, &Faults::fail_close_at); }

// With a limit of 100 and 90 written, a write of 20 is allowed 10 and the fault is reported; the
// next gets 0. A negative limit means none.
std::size_t write_allowance(std::size_t n) {
  FaultState& f = state().faults;
  if (!f.active || f.faults.write_limit < 0) return n;
  long room = f.faults.write_limit - f.written;
  if (room < 0) room = 0;
  std::size_t allowed = static_cast<std::size_t>(room) < n ? static_cast<std::size_t>(room) : n;
  // Counts the bytes allowed, whether or not the caller then manages to write them.
  f.written += static_cast<long>(allowed);
  if (allowed < n) fail_with(injected(f.faults));
  return allowed;
}

}  // namespace detail

// An empty function turns the hook off, as fail_with() checks before calling it.
void set_critical_error_hook(std::function<void(int code)> hook) { detail::state().errors.hook = std::move(hook); }

}  // namespace vlm::dos
