#include "convert/converter_screen.h"

namespace vlm {

// Not built yet: returns to the main menu at once.
void converter_screen(std::string&) {}
void edit_cd_name() {}

}  // namespace vlm
