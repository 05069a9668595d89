/*
 * Turns host calls for time, environment, working directory, processor count, output and signals
 * into plain values. The free functions keep no state between calls and mostly answer a failure
 * with a usable fallback, while write_all returns an errno. TerminationSignals is the one piece
 * with a lifetime: its constructor saves the handlers it replaces and its destructor puts them
 * back, so overlapping objects must be destroyed in reverse order.
 */
#include "platform/host_services.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

namespace vlm::host {

std::int64_t monotonic_ms() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // Whole milliseconds, rounded down: 5 s and 250,999,999 ns give 5250.
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

CalendarTime local_time() {
  std::time_t t = std::time(nullptr);
  struct tm tm {};
  CalendarTime c;
  if (::localtime_r(&t, &tm) == nullptr) return c;
  c.year = tm.tm_year + 1900;
  c.month = tm.tm_mon + 1;
  c.day = tm.tm_mday;
  c.hour = tm.tm_hour;
  c.minute = tm.tm_min;
  c.second = std::min(tm.tm_sec, 59);  // a leap second shows as :59
  return c;
}

std::optional<std::string> get_env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::string current_directory() {
  std::vector<char> buf(256);
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
    if (errno != ERANGE) return ".";  // removed or unreadable: "." still names it
    // ERANGE means the path did not fit, so the buffer doubles, 256 to 512 and on, until it does.
    buf.resize(buf.size() * 2);
  }
}

unsigned usable_cpus() {
  // The mask may be wider than cpu_set_t on machines of many CPUs: the
  // kernel says EINVAL while the set is too small for it.
  for (std::size_t cpus = CPU_SETSIZE; cpus <= (std::size_t{1} << 20); cpus *= 2) {
    // Rounds the byte count up to whole cpu_set_t elements, which gives the mask its alignment and
    // starts it zeroed.
    std::vector<cpu_set_t> set((CPU_ALLOC_SIZE(cpus) + sizeof(cpu_set_t) - 1) / sizeof(cpu_set_t));
    const std::size_t bytes = set.size() * sizeof(cpu_set_t);
    if (::sched_getaffinity(0, bytes, set.data()) == 0) {
      const int n = CPU_COUNT_S(bytes, set.data());
      return n > 0 ? static_cast<unsigned>(n) : 1u;
    }
    if (errno != EINVAL) break;
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

int write_all(int fd, std::string_view bytes) {
  std::size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno != 0 ? errno : EIO;
    // Without this a write that takes nothing would leave off unchanged and loop forever.
    if (n == 0) return EIO;
    off += static_cast<std::size_t>(n);
  }
  return 0;
}

TerminationSignals::TerminationSignals(void (*handler)(int), bool restart) {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = restart ? SA_RESTART : 0;
  sa.sa_handler = handler;
  // previous_ shares its index with termination_signals, and the destructor relies on that
  // pairing.
  for (std::size_t i = 0; i < termination_signals.size(); ++i) ::sigaction(termination_signals[i], &sa, &previous_[i]);
}

TerminationSignals::~TerminationSignals() {
  for (std::size_t i = 0; i < termination_signals.size(); ++i) ::sigaction(termination_signals[i], &previous_[i], nullptr);
}

}  // namespace vlm::host
