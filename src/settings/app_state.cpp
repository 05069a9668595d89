/*
 * Defines the shared CD name, which starts unnamed, and paths.
 */
#include "settings/app_state.h"

namespace vlm {

std::string cd_name = " ";
std::string home_path;
std::string colour_ini_path;
std::string dirs_ini_path;

}  // namespace vlm
