#include "screen/speaker.h"

#include "platform/platform.h"

namespace vlm {

MachineSpeed machine_speed;

namespace {
// The pause of the fastest class lasts this long; the others scale with their count.
constexpr std::int64_t class3_pause_ms = 1500;
constexpr std::int64_t class3_pause_count = 3000000;
}  // namespace

// A host processor has neither the fixed flag bits of the older classes nor a
// prefetch queue that a program can observe, so it is the fastest class.
int cpu_class() { return 3; }

void set_machine_speed(int cls) {
  switch (cls) {
    case 1: machine_speed = MachineSpeed{250000, 400}; break;
    case 2: machine_speed = MachineSpeed{700000, 800}; break;
    case 3: machine_speed = MachineSpeed{3000000, 800}; break;
    default: break;
  }
}

void beep(int length) {
  platform().beep(length == 0 ? 1 : length);
}

void pause() {
  const std::int64_t ms =
      class3_pause_ms * static_cast<std::int64_t>(machine_speed.pause_count) / class3_pause_count;
  draw_held();
  if (ms > 0) platform().sleep_ms(static_cast<int>(ms));
}

}  // namespace vlm
