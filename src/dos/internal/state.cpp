/*
 * Creates the process's state on first use and switches which state is installed.
 */
#include "dos/internal/state.h"

namespace vlm::dos::detail {

State& process_state() {
  static State s;
  return s;
}

State* install_state(State* s) {
  // Never null, even before any install, so handing it back restores it.
  State* before = installed_state != nullptr ? installed_state : &process_state();
  installed_state = s != nullptr ? s : &process_state();
  return before;
}

}  // namespace vlm::dos::detail
