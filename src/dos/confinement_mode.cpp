/*
 * Gives the mode beneath_mode() reports as a view of a string literal; any mode but kernel reads
 * as the walk.
 */
#include "dos/confinement_mode.h"

#include "dos/internal/beneath.h"

namespace vlm::dos {

std::string_view confinement_mode() {
  return detail::beneath_mode() == detail::BeneathMode::kernel
             ? "folder drives: confined by the kernel (openat2 RESOLVE_BENEATH)"
             : "folder drives: confined by a walk without links (openat2 unavailable)";
}

}  // namespace vlm::dos
