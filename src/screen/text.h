#pragma once
// Small text helpers shared by the screens and the jobs.
#include <string>

namespace vlm {

// Upper-cases the letters a to z only.
void upper_case(std::string& text);

// `n` blanks; none for a count below 1.
std::string blanks(int n);

}  // namespace vlm
