#include "settings/setup_screens.h"

namespace vlm {

// Not built yet: return to the main menu at once.
int directory_setup() { return 0; }
int colour_setup() { return 0; }

}  // namespace vlm
