#pragma once
// Speaker beep, the reading pause and the processor class.
#include <cstdint>

namespace vlm {

struct MachineSpeed {
  std::uint32_t pause_count = 0;
  std::uint16_t beep_length = 0;
};

extern MachineSpeed machine_speed;

// 0..3; a host is class 3.
int cpu_class();
// Sets machine_speed from the class table (classes 1 to 3).
void set_machine_speed(int cls);
void beep(int length);
// About 1.5 seconds at class 3, scaled by pause_count.
void pause();

}  // namespace vlm
