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

DiskSyncsLeftOut::DiskSyncsLeftOut() : before_(detail::disk_syncs_on) { detail::disk_syncs_on = false; }
DiskSyncsLeftOut::~DiskSyncsLeftOut() { detail::disk_syncs_on = before_; }

}  // namespace vlm::dos
