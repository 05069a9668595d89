#pragma once
// The converter's screen: its options, and the conversion of the CD named.
#include <string>

namespace vlm {

// Works on `cd`, the CD name the operator may change on the screen.
void converter_screen(std::string& cd);

}  // namespace vlm
