#pragma once
// Injecting faults into the DOS layer: counts start when set.
#include "dos/faults.h"

namespace vlm::dos {

void inject_faults(const Faults& faults);
void clear_faults();
// For the rest of the process nothing is put on the disk itself (no fsync):
// for tests that fault every step of many jobs and need no safety against
// a power cut.
void leave_disk_syncs_out();

}  // namespace vlm::dos
