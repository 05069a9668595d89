// Tasks in child processes of their own, heard through their pipes.
#include "platform/worker_processes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace vlm {
namespace {

// Notes what run_workers reports to the parent, for the tests to compare afterwards. It has no
// lock, so its calls must not overlap.
struct Recorder : WorkerEvents {
  std::vector<std::size_t> started_tasks;
  std::map<std::size_t, std::vector<std::string>> messages;
  std::map<std::size_t, int> statuses;
  std::size_t in_flight = 0;
  std::size_t most_in_flight = 0;
  int signal_to_send = 0;

  void started(std::size_t task) override {
    started_tasks.push_back(task);
    most_in_flight = std::max(most_in_flight, ++in_flight);
  }
  void message(std::size_t task, const std::string& text) override { messages[task].push_back(text); }
  void ended(std::size_t task, int status) override {
    // A task that was not started is taken as never counted in; counting it out would wrap the
    // unsigned in_flight.
    if (status != worker_not_started) --in_flight;
    statuses[task] = status;
  }
  // Returns 0, no signal, until two tasks have started, so that with a width of 2 the signal finds
  // both places taken.
  int stop_signal() override {
    if (started_tasks.size() < 2) return 0;
    return signal_to_send;
  }
};

TEST(WorkerProcesses, EachTaskInItsOwnProcessAtMostWidthAtOnce) {
  Recorder events;
  // A value set in one child is not seen by another, nor by the parent.
  int shared = 0;
  // More than the 64 KiB a Linux pipe holds by default, so the parent has to put this message
  // together from several reads.
  const std::string big(200000, 'x');
  run_workers(5, 2, [&](std::size_t task, ParentChannel& channel) {
    shared += 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    channel.send("task " + std::to_string(task) + " saw " + std::to_string(shared));
    // An empty text must still arrive as a message of its own, between its two neighbours.
    channel.send(task == 3 ? big : "");
    channel.send("last");
    // Statuses 10 to 14 differ from the 0 that the map would give for a task without an entry.
    return static_cast<int>(task) + 10;
  }, events);

  EXPECT_EQ(shared, 0);
  EXPECT_EQ(events.started_tasks, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  // Exactly 2: the width is not passed, and it is also used.
  EXPECT_EQ(events.most_in_flight, 2u);
  for (std::size_t task = 0; task < 5; ++task) {
    EXPECT_EQ(events.statuses[task], static_cast<int>(task) + 10);
    EXPECT_EQ(events.messages[task],
              (std::vector<std::string>{"task " + std::to_string(task) + " saw 1", task == 3 ? big : "", "last"}));
  }
}

TEST(WorkerProcesses, AChildKilledSpoilsNoOther) {
  Recorder events;
  run_workers(3, 3, [&](std::size_t task, ParentChannel& channel) {
    channel.send("before");
    // SIGKILL leaves the child no chance to flush anything, so "before" arrives only if send has
    // already written it to the pipe.
    if (task == 1) std::raise(SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    channel.send("after");
    return 0;
  }, events);
  EXPECT_EQ(events.statuses[0], 0);
  // Death by a signal is reported as 128 plus its number, as shells do: 137 for SIGKILL.
  EXPECT_EQ(events.statuses[1], 128 + SIGKILL);
  EXPECT_EQ(events.statuses[2], 0);
  EXPECT_EQ(events.messages[1], std::vector<std::string>{"before"});
  EXPECT_EQ(events.messages[2], (std::vector<std::string>{"before", "after"}));
}

TEST(WorkerProcesses, AStopSignalReachesTheRunningAndStartsNoMore) {
  Recorder events;
  events.signal_to_send = SIGTERM;
  const auto begun = std::chrono::steady_clock::now();
  run_workers(4, 2, [&](std::size_t, ParentChannel&) {
    std::this_thread::sleep_for(std::chrono::seconds(20));
    return 0;
  }, events);
  // Children left to sleep would take at least 20 seconds, so ending within 10 shows that the
  // signal cut them short.
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(10));
  EXPECT_EQ(events.started_tasks, (std::vector<std::size_t>{0, 1}));
  // The whole map is compared: tasks 2 and 3 must not be reported as ended at all.
  EXPECT_EQ(events.statuses, (std::map<std::size_t, int>{{0, 128 + SIGTERM}, {1, 128 + SIGTERM}}));
}

TEST(WorkerProcesses, TasksBeyondTheDescriptorsAtHandWaitForARunningOneToEnd) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  int highest = 2;
  for (int fd = 0; fd < 4096; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) highest = fd;
  }
  // The gaps below the highest descriptor filled, then room for a few pipes
  // only, far fewer than the width asks for.
  std::vector<int> fillers;
  // open returns the lowest free number, so the gaps fill from below until a number above highest
  // comes back.
  for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0 && fd < highest; fd = ::open("/dev/null", O_RDONLY)) {
    fillers.push_back(fd);
  }
  rlimit low = saved;
  // The limit is one more than the largest number allowed. With highest at 2 it is 9, which leaves
  // the numbers 3 to 8.
  low.rlim_cur = static_cast<rlim_t>(highest + 1 + 6);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  Recorder events;
  run_workers(20, 1000, [&](std::size_t task, ParentChannel& channel) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    channel.send("task " + std::to_string(task));
    return 0;
  }, events);
  // The limit holds for the whole test process, so it is put back before any check can leave the
  // test early.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  for (int fd : fillers) ::close(fd);

  EXPECT_LT(events.most_in_flight, 20u);
  // Checked before the loop, where looking up a missing task would add it with status 0 and pass.
  ASSERT_EQ(events.statuses.size(), 20u);
  for (std::size_t task = 0; task < 20; ++task) {
    EXPECT_EQ(events.statuses[task], 0) << task;
    EXPECT_EQ(events.messages[task], std::vector<std::string>{"task " + std::to_string(task)}) << task;
  }
}

}  // namespace
}  // namespace vlm
