#pragma once
// The host's clocks and environment, shared by the terminal and the command line.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace vlm::host {

std::int64_t monotonic_ms();
CalendarTime local_time();
std::optional<std::string> get_env(const std::string& name);
std::string current_directory();
// The CPUs this process may run on (its affinity mask, as taskset or a
// container's cpuset leaves it), at least 1.
unsigned usable_cpus();

}  // namespace vlm::host
