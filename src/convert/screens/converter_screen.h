#pragma once
#include <string>

namespace vlm {

void converter_screen(std::string& cd);
void edit_cd_name();

}  // namespace vlm
