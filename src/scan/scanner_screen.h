#pragma once
#include <string>

namespace vlm {

int directory_scanner(std::string& cd_name);
int alternate_descriptions(std::string& cd_name);

}  // namespace vlm
