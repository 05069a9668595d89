#include "scan/scanner_screen.h"

namespace vlm {

// Not built yet: returns to the main menu at once.
int directory_scanner(std::string&) { return 0; }

}  // namespace vlm
