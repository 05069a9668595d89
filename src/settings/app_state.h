#pragma once
// Process-wide values shared by the screens.
#include <string>

namespace vlm {

// The current CD name: at most 8 characters, upper case; a single blank
// until a CD is named. A CD counts as named when its first character is not a blank.
extern std::string cd_name;
inline bool cd_named() { return !cd_name.empty() && cd_name[0] != ' '; }

// Home directory found at start-up, without a trailing separator.
extern std::string home_path;
// Full paths of the two settings files, built once at start-up.
extern std::string colour_ini_path;
extern std::string dirs_ini_path;

// Upper-cases the letters a to z only.
void upper_case(std::string& text);

}  // namespace vlm
