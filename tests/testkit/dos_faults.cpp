#include "testkit/dos_faults.h"

#include "dos/internal/state.h"

namespace vlm::dos {

void inject_faults(const Faults& faults) {
  detail::FaultState& f = detail::state().faults;
  f = detail::FaultState{};
  f.faults = faults;
  f.active = true;
}

void clear_faults() { detail::state().faults = detail::FaultState{}; }

}  // namespace vlm::dos
