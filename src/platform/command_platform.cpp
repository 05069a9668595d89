#include "platform/command_platform.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/host_services.h"

namespace vlm {

namespace {

volatile sig_atomic_t g_signal = 0;

struct sigaction g_previous_pipe {};

void on_termination(int sig) { g_signal = sig; }

// A standard descriptor the caller closed would be taken by the next file
// opened, and progress or the summary would land in a working file. Each
// closed one is held by /dev/null, opened for reading only: a write to it
// still fails, as it would have on the closed descriptor.
void hold_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) ::close(held);
  }
}

}  // namespace

CommandPlatform::CommandPlatform() {
  hold_closed_standard_descriptors();
  g_signal = 0;
  // Restarted: a write interrupted by the signal completes, so a line
  // being written when it comes is written whole.
  termination_.emplace(on_termination, true);
  struct sigaction ignore {};
  sigemptyset(&ignore.sa_mask);
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &g_previous_pipe);
}

CommandPlatform::~CommandPlatform() {
  termination_.reset();
  ::sigaction(SIGPIPE, &g_previous_pipe, nullptr);
}

AdapterInfo CommandPlatform::query_adapter() { return {Adapter::none, 0, "not a terminal"}; }

Key CommandPlatform::read_key() { return keys::esc; }

std::int64_t CommandPlatform::monotonic_ms() { return host::monotonic_ms(); }

CalendarTime CommandPlatform::local_time() { return host::local_time(); }

void CommandPlatform::poll() {
  if (const int sig = g_signal; sig != 0) {
    g_signal = 0;
    throw Terminated{sig};
  }
}

int CommandPlatform::pending_signal() const { return g_signal; }

int CommandPlatform::run_command(const std::string&) { return -1; }

std::optional<std::string> CommandPlatform::get_env(const std::string& name) { return host::get_env(name); }

std::string CommandPlatform::current_directory() { return host::current_directory(); }

bool CommandPlatform::write_out(std::string_view text) {
  if (const int error = host::write_all(STDOUT_FILENO, text); error != 0 && stdout_errno_ == 0) stdout_errno_ = error;
  return stdout_errno_ == 0;
}

void CommandPlatform::write_stdout(const std::string& text) {
  // The text is laid out for a DOS screen (CR LF, blanks around it).
  std::string lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find_first_of("\r\n"), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) continue;
    line = line.substr(first, line.find_last_not_of(' ') - first + 1);
    lines += "velmora: " + std::string(line) + "\n";
  }
  write_err(lines);
}

bool CommandPlatform::write_err(std::string_view text) { return host::write_all(STDERR_FILENO, text) == 0; }

bool CommandPlatform::stderr_is_terminal() const { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace vlm
