/*
 * Switches the DOS layer's confinement and listing behaviour for the life of a test object. The
 * destructors set fixed values, not the earlier ones, so an inner object of the same kind ends the
 * outer one's effect.
 */
#include "testkit/dos_confinement.h"

#include "dos/internal/beneath.h"
#include "dos/internal/state.h"

namespace vlm::dos {

// The forced mode stays after the call, replacing the walk of a live ConfinementMode.
bool kernel_confines() {
  detail::force_beneath_mode(detail::BeneathMode::kernel);
  return detail::beneath_mode() == detail::BeneathMode::kernel;
}

ConfinementMode::ConfinementMode(bool walk) {
  detail::force_beneath_mode(walk ? detail::BeneathMode::walk : detail::BeneathMode::kernel);
}

ConfinementMode::~ConfinementMode() { detail::force_beneath_mode(detail::BeneathMode::kernel); }

UnknownEntryTypes::UnknownEntryTypes() : state_(&detail::state()) { state_->switches.listed_types_hidden = true; }
UnknownEntryTypes::~UnknownEntryTypes() { state_->switches.listed_types_hidden = false; }

}  // namespace vlm::dos
