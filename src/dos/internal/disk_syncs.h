#pragma once
// Whether files and folders are put on the disk itself (fsync) where the
// layer does so for safety against a power cut (see TestSwitches).
#include "dos/internal/state.h"

namespace vlm::dos::detail {

inline bool disk_syncs_on() { return state().switches.disk_syncs; }

}  // namespace vlm::dos::detail
