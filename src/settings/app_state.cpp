#include "settings/app_state.h"

namespace vlm {

std::string cd_name = " ";
std::string home_path;
std::string colour_ini_path;
std::string dirs_ini_path;

void upper_case(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

}  // namespace vlm
