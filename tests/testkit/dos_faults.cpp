#include "testkit/dos_faults.h"

#include "dos/internal/disk_syncs.h"
#include "dos/internal/state.h"

namespace vlm::dos {

void inject_faults(const Faults& faults) {
  detail::FaultState& f = detail::state().faults;
  f = detail::FaultState{};
  f.faults = faults;
  f.active = true;
}

void clear_faults() { detail::state().faults = detail::FaultState{}; }

void leave_disk_syncs_out() { detail::disk_syncs_on = false; }

}  // namespace vlm::dos
