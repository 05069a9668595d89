#pragma once
// The two setup screens of the Setup menu. Each works on a private copy of its
// record, stores it and writes the settings file only on Alt+S, and returns 0
// with the whole screen as the window and the title line redrawn.

namespace vlm {

// Edits the six text slots of dir_settings.
int directory_setup();
// Edits the colour numbers and the blink mode of color_scheme.
int colour_setup();

}  // namespace vlm
