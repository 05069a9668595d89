#pragma once
// The host's clocks, environment and descriptors, shared by the terminal and
// the command line.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vlm::host {

std::int64_t monotonic_ms();
CalendarTime local_time();
std::optional<std::string> get_env(const std::string& name);
std::string current_directory();
// The CPUs this process may run on (its affinity mask, as taskset or a
// container's cpuset leaves it), at least 1.
unsigned usable_cpus();

// Writes all of `bytes` to a descriptor, going on after an interrupted or a
// short write; 0, or the errno of the write that failed (EIO for one that
// wrote nothing). Async-signal-safe, so a signal handler may use it.
int write_all(int fd, std::string_view bytes);

}  // namespace vlm::host
