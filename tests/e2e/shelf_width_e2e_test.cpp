// How many discs a shelf has in flight: each job's process is frozen with
// SIGSTOP the moment it appears, so the count of live jobs can be read
// while they are held, and a job that would start past the width shows up.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/job_program.h"
#include "support/command_run.h"
#include "support/test_machine.h"

namespace vlm::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The live (not yet ended) children of a process, from every thread's list.
std::set<pid_t> live_children(pid_t parent) {
  std::set<pid_t> out;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(parent) + "/task", ec)) {
    std::ifstream in(task.path() / "children");
    for (pid_t child = 0; in >> child;) {
      std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
      std::string line;
      std::getline(stat, line);
      const std::size_t paren = line.rfind(')');
      if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] != 'Z') out.insert(child);
    }
  }
  return out;
}

// Every job process seen is stopped on sight and continued when done with.
class JobFreezer {
 public:
  explicit JobFreezer(pid_t shelf) : shelf_(shelf) {}
  ~JobFreezer() { release(); }
  JobFreezer(const JobFreezer&) = delete;
  JobFreezer& operator=(const JobFreezer&) = delete;

  // Freezes new jobs until `count` are held at once or the deadline passes;
  // the most live jobs seen at once.
  std::size_t hold(std::size_t count, std::chrono::milliseconds deadline) {
    std::size_t most = 0;
    for (auto end = std::chrono::steady_clock::now() + deadline; std::chrono::steady_clock::now() < end;) {
      most = std::max(most, freeze_new());
      if (most >= count) break;
      std::this_thread::sleep_for(1ms);
    }
    return most;
  }
  // The most jobs alive at once over a time in which the shelf could start
  // more; any it starts are frozen too, so none slips by unseen.
  std::size_t most_over(std::chrono::milliseconds time) { return hold(SIZE_MAX, time); }
  void release() {
    for (pid_t child : frozen_) ::kill(child, SIGCONT);
  }

 private:
  // Stops the jobs not seen before; how many are alive.
  std::size_t freeze_new() {
    const std::set<pid_t> live = live_children(shelf_);
    for (pid_t child : live) {
      if (frozen_.insert(child).second) ::kill(child, SIGSTOP);
    }
    return live.size();
  }

  pid_t shelf_;
  std::set<pid_t> frozen_;
};

// Sets the calling thread's CPUs (inherited by what it starts) for a scope.
class CpuLimit {
 public:
  explicit CpuLimit(std::size_t cpus) {
    ::sched_getaffinity(0, sizeof(saved_), &saved_);
    cpu_set_t limited;
    CPU_ZERO(&limited);
    for (int cpu = 0; cpu < CPU_SETSIZE && static_cast<std::size_t>(CPU_COUNT(&limited)) < cpus; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) CPU_SET(cpu, &limited);
    }
    ok_ = static_cast<std::size_t>(CPU_COUNT(&limited)) == cpus && ::sched_setaffinity(0, sizeof(limited), &limited) == 0;
  }
  ~CpuLimit() { ::sched_setaffinity(0, sizeof(saved_), &saved_); }
  CpuLimit(const CpuLimit&) = delete;
  CpuLimit& operator=(const CpuLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  cpu_set_t saved_{};
  bool ok_ = false;
};

struct ShelfWidth : ::testing::Test {
  TempDir home;
  TempDir discs;
  std::vector<std::string> args(std::vector<std::string> options, std::size_t disc_count) {
    home.write("vlmdirs.ini", slot(".") + slot("D:") + slot(".") + slot(".") + slot("") + slot("FILES.BBS") +
                                  std::string(206, '\0'));
    std::vector<std::string> out = {"shelf"};
    out.insert(out.end(), options.begin(), options.end());
    for (std::size_t i = 0; i < disc_count; ++i) {
      const std::string name = "DISC" + std::to_string(i);
      // Enough files that a job lives a while after its process appears.
      std::string listing;
      fs::create_directories(discs.path / name / "GAMES");
      for (int f = 0; f < 2000; ++f) {
        const std::string file = "G" + std::to_string(10000 + f) + ".ZIP";
        listing += file + "  4  A game\r\n";
        std::ofstream(discs.path / name / "GAMES" / file) << "data";
      }
      discs.write(name + "/GAMES/FILES.BBS", listing);
      out.push_back((discs.path / name).string());
    }
    return out;
  }
  // The shelf ended well, every disc with its summary line.
  void expect_all_done(CommandProcess& shelf, std::size_t disc_count) {
    const CommandRun r = shelf.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.sanitizer_reports, "");
    for (std::size_t i = 0; i < disc_count; ++i) {
      EXPECT_NE(r.out.find("DISC" + std::to_string(i) + "\t"), std::string::npos) << r.out;
    }
  }
};

TEST_F(ShelfWidth, TwoJobsHaveTwoDiscsInFlightAndNeverAThird) {
  CommandProcess shelf(args({"-j", "2"}, 4), {{"VELMORA", home.path.string()}}, home.path);
  {
    JobFreezer freezer(shelf.pid());
    EXPECT_EQ(freezer.hold(2, 20s), 2u);
    // Both held and two discs waiting: the shelf must not start a third.
    EXPECT_EQ(freezer.most_over(500ms), 2u);
  }
  expect_all_done(shelf, 4);
}

TEST_F(ShelfWidth, WithoutJobsTheWidthIsTheCpusTheProcessMayUse) {
  for (std::size_t cpus : {1u, 2u}) {
    SCOPED_TRACE(std::to_string(cpus) + " CPUs");
    std::unique_ptr<CommandProcess> shelf;
    {
      CpuLimit limit(cpus);
      if (!limit.ok()) GTEST_SKIP() << "this process may not use " << cpus << " CPUs";
      shelf = std::make_unique<CommandProcess>(args({"--append"}, 3), std::map<std::string, std::string>{{"VELMORA", home.path.string()}}, home.path);
    }
    {
      JobFreezer freezer(shelf->pid());
      EXPECT_EQ(freezer.hold(cpus, 20s), cpus);
      EXPECT_EQ(freezer.most_over(500ms), cpus);
    }
    expect_all_done(*shelf, 3);
  }
}

}  // namespace
}  // namespace vlm::test
