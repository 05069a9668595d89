#pragma once
// Why the host refused something, in the one wording every message uses:
// the C library's text for the error number, lower-case ("no such file or
// directory", "permission denied", "not a directory").
#include <string>

namespace vlm::dos {

std::string host_reason(int error_number);

}  // namespace vlm::dos
