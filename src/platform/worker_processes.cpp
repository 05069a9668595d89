#include "platform/worker_processes.h"

#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/host_services.h"

namespace vlm {

namespace {

// A message goes as four bytes of length, least significant first, then
// its bytes.
constexpr std::size_t length_bytes = 4;
constexpr int poll_ms = 200;

struct Child {
  std::size_t task = 0;
  pid_t pid = -1;
  int fd = -1;          // the parent's end of the pipe; -1 once it gave end of file
  std::string pending;  // bytes read that do not make a whole message yet
};

int wait_status(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return worker_not_started;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return worker_not_started;
}

void deliver(Child& child, WorkerEvents& events) {
  for (;;) {
    if (child.pending.size() < length_bytes) return;
    std::uint32_t size = 0;
    for (std::size_t i = 0; i < length_bytes; ++i) {
      size |= static_cast<std::uint32_t>(static_cast<unsigned char>(child.pending[i])) << (8 * i);
    }
    if (child.pending.size() < length_bytes + size) return;
    events.message(child.task, child.pending.substr(length_bytes, size));
    child.pending.erase(0, length_bytes + size);
  }
}

// Starts a child for `task`; false when no process or pipe could be made.
bool start(std::size_t task, const std::vector<Child>& running,
           const std::function<int(std::size_t, ParentChannel&)>& work, Child& out) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  // Whatever is buffered would otherwise be written twice, once by the child.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (pid == 0) {
    // The pipes of the other children must see their end of file when
    // those end, so this child holds none of them.
    for (const Child& other : running) {
      if (other.fd >= 0) ::close(other.fd);
    }
    ::close(fds[0]);
    ParentChannel channel(fds[1]);
    const int status = work(task, channel);
    std::fflush(nullptr);
    ::_exit(status & 0xFF);
  }
  ::close(fds[1]);
  out = Child{task, pid, fds[0], {}};
  return true;
}

}  // namespace

bool ParentChannel::send(std::string_view message) {
  std::string framed(length_bytes, '\0');
  const auto size = static_cast<std::uint32_t>(message.size());
  for (std::size_t i = 0; i < length_bytes; ++i) framed[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  framed += message;
  return host::write_all(fd_, framed) == 0;
}

void run_workers(std::size_t count, std::size_t width,
                 const std::function<int(std::size_t, ParentChannel&)>& work, WorkerEvents& events) {
  if (width == 0) width = 1;
  std::vector<Child> running;
  std::size_t next = 0;
  bool stopping = false;
  std::array<char, 65536> buffer{};

  for (;;) {
    while (!stopping && next < count && running.size() < width) {
      const std::size_t task = next;
      Child child;
      if (!start(task, running, work, child)) {
        // Out of processes or descriptors: the task waits for a running
        // one to end and give its own back; with none running it never
        // could start.
        if (!running.empty()) break;
        ++next;
        events.ended(task, worker_not_started);
        continue;
      }
      ++next;
      events.started(task);
      running.push_back(std::move(child));
    }
    if (running.empty()) return;

    std::vector<pollfd> polled;
    for (const Child& child : running) polled.push_back({child.fd, POLLIN, 0});
    const int ready = ::poll(polled.data(), polled.size(), poll_ms);
    if (ready < 0 && errno != EINTR) return;

    for (std::size_t i = 0; i < polled.size(); ++i) {
      if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      Child& child = running[i];
      const ssize_t n = ::read(child.fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        child.pending.append(buffer.data(), static_cast<std::size_t>(n));
        deliver(child, events);
        continue;
      }
      ::close(child.fd);
      child.fd = -1;
    }

    // A child whose pipe ended has ended, or is about to: its status is
    // taken before anything else is started.
    for (std::size_t i = 0; i < running.size();) {
      if (running[i].fd >= 0) {
        ++i;
        continue;
      }
      const int status = wait_status(running[i].pid);
      events.ended(running[i].task, status);
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    }

    if (!stopping) {
      if (const int signal = events.stop_signal(); signal != 0) {
        stopping = true;
        for (const Child& child : running) ::kill(child.pid, signal);
      }
    }
  }
}

}  // namespace vlm
