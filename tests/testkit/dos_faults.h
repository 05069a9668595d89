#pragma once
// Injecting faults into the DOS layer: counts start when set.
#include "dos/faults.h"

namespace vlm::dos {

void inject_faults(const Faults& faults);
void clear_faults();

}  // namespace vlm::dos
