#pragma once
// How this process keeps opens on folder drives inside their drive: by the
// kernel (openat2 RESOLVE_BENEATH) or, where that is missing or refused, by
// opening one component at a time without following links.
#include <string_view>

namespace vlm::dos {

// One line naming the mode, as --version shows it.
std::string_view confinement_mode();

}  // namespace vlm::dos
