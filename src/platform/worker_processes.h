#pragma once
// Work split over child processes: each task runs in a process of its own,
// so no task's state is shared, and tells its parent what it does through a
// pipe of whole messages.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vlm {

// A child's end of its pipe to the parent.
class ParentChannel {
 public:
  explicit ParentChannel(int fd) : fd_(fd) {}
  // One whole message; false when it could not be written (the parent gone).
  bool send(std::string_view message);

 private:
  int fd_;
};

// What the parent hears of its children, all on the parent's side.
class WorkerEvents {
 public:
  virtual ~WorkerEvents() = default;
  virtual void started(std::size_t task) = 0;
  // A message a task sent, whole, in the order it sent them.
  virtual void message(std::size_t task, const std::string& message) = 0;
  // The task's child ended: its exit status, 128 + the signal that ended it,
  // or worker_not_started when no process could be made for it.
  virtual void ended(std::size_t task, int status) = 0;
  // Asked between events, at least every few tenths of a second: a signal
  // number to pass on to every running child (once; no task starts after
  // it), or 0.
  virtual int stop_signal() = 0;
};

constexpr int worker_not_started = -1;

// Runs `work(task, channel)` for the tasks 0 to count - 1 in that order, at
// most `width` at once (fewer while no process or pipe can be made and some
// are running), each in a child process that ends with the value
// work returns as its exit status. Returns when every child has ended; after
// a stop signal the tasks not yet started are left out.
void run_workers(std::size_t count, std::size_t width,
                 const std::function<int(std::size_t task, ParentChannel& channel)>& work, WorkerEvents& events);

}  // namespace vlm
