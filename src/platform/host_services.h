#pragma once
// The host's clocks, environment and descriptors, shared by the terminal and
// the command line.
#include <signal.h>

#include <array>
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

// The signals that end the program as an operator or the system asks.
inline constexpr std::array<int, 3> termination_signals = {SIGTERM, SIGHUP, SIGINT};

// The termination signals taken by `handler` for as long as the object
// lives; the handlers from before come back after. With `restart`, a call
// the signal interrupts goes on (a line being written is written whole);
// without, it returns (a wait wakes up).
class TerminationSignals {
 public:
  TerminationSignals(void (*handler)(int), bool restart);
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  std::array<struct sigaction, termination_signals.size()> previous_{};
};

}  // namespace vlm::host
