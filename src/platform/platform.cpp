#include "platform/platform.h"

#include <cstdlib>
#include <cstdio>

namespace vlm {
namespace {
Platform* current = nullptr;
}

Platform& platform() {
  if (current == nullptr) {
    std::fputs("velmora: no platform installed\n", stderr);
    std::abort();
  }
  return *current;
}

void set_platform(Platform* p) { current = p; }

}  // namespace vlm
