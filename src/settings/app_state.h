#pragma once
// Process-wide values shared by the screens.
#include <string>
#include <string_view>

#include "text/text.h"

namespace vlm {

// A CD counts as named when its name's first character is not a blank.
inline bool is_cd_named(std::string_view name) { return !name.empty() && name[0] != ' '; }

// The current CD name: at most 8 characters, upper case; a single blank
// until a CD is named.
extern std::string cd_name;
inline bool cd_named() { return is_cd_named(cd_name); }

// Home directory found at start-up, without a trailing separator.
extern std::string home_path;
// Full paths of the two settings files, built once at start-up.
extern std::string colour_ini_path;
extern std::string dirs_ini_path;

}  // namespace vlm
