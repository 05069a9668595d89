#include "settings/settings_files.h"

namespace vlm {

// Not built yet: nothing is saved.
bool save_color_scheme() { return false; }
bool save_dir_settings() { return false; }

}  // namespace vlm
