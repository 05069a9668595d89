/*
 * Sets faults and disk syncs in the installed DOS state. Each injection starts from a fresh
 * FaultState, so nothing counted earlier carries over.
 */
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

// Saving the earlier value lets these objects nest. It is read through state_, which must
// therefore stay declared before before_.
DiskSyncsLeftOut::DiskSyncsLeftOut() : state_(&detail::state()), before_(state_->switches.disk_syncs) {
  state_->switches.disk_syncs = false;
}
DiskSyncsLeftOut::~DiskSyncsLeftOut() { state_->switches.disk_syncs = before_; }

}  // namespace vlm::dos
