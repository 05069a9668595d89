#pragma once
// The home directory, found as at start-up by both the full-screen program
// and the command line.
#include <string>

namespace vlm {

// Sets home_path to "VELMORA" or the current directory (an absolute host
// path without one trailing separator) and makes it the file layer's home.
// Returns why there is none ("~/x" without HOME), a usage error, or "".
[[nodiscard]] std::string set_up_home();

}  // namespace vlm
