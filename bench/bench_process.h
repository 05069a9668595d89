#pragma once
// Child processes of the job benchmark and what they cost: CPU time (user and
// system) of a command run to its end, and of a program still running, read
// from /proc while it waits; its resident sizes; a private tmux server to
// drive the real program by keys.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_common.h"

extern char** environ;

namespace bench {

// What a child process run to its end cost.
struct ChildCost {
  double cpu = -1;   // user and system seconds
  double wall = -1;  // seconds from start to end
  int status = -1;   // exit status, 128 + N after signal N, -1 when it did not start
  long rss_kib = 0;  // peak resident size
};

// Runs argv (looked up on PATH) with its input and output on /dev/null, its
// errors too with `quiet_errors`, with `env` as its environment (the
// benchmark's own when empty) and in `dir` (here when empty).
inline ChildCost run_child(std::vector<std::string> args, std::vector<std::string> env = {},
                           const std::string& dir = {}, bool quiet_errors = false) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (quiet_errors) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  const auto start = Clock::now();
  pid_t pid = 0;
  const int rc =
      ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ChildCost c;
  if (rc != 0) return c;
  int status = 0;
  rusage usage{};
  pid_t r;
  do {
    r = ::wait4(pid, &status, 0, &usage);
  } while (r < 0 && errno == EINTR);
  if (r != pid) return c;
  c.wall = seconds_since(start);
  c.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  c.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  c.rss_kib = usage.ru_maxrss;
  return c;
}

// Runs argv with its output discarded; the CPU seconds it used, or a
// negative number when it could not run or failed.
inline double cpu_of_command(const std::vector<std::string>& args) {
  const ChildCost c = run_child(args);
  return c.status == 0 ? c.cpu : -1;
}

// CPU seconds a running process has used so far: the scheduler's count in
// nanoseconds where the kernel keeps it, else clock ticks. Negative when the
// process is gone.
inline double cpu_of_process(pid_t pid) {
  {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long ns = 0;
    if (in >> ns) return static_cast<double>(ns) / 1e9;
  }
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A line "Name:   N kB" of /proc/PID/status, in KiB (-1 when missing).
inline long status_kib(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, name.size() + 1, name + ":") == 0) return std::atol(line.c_str() + name.size() + 1);
  }
  return -1;
}

// CPU time of a process that has come to rest (waiting for a key): read
// until it stops moving, so that the last drawing is counted.
inline double settled_cpu(pid_t pid) {
  double last = cpu_of_process(pid);
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const double now = cpu_of_process(pid);
    if (now == last) return now;
    last = now;
  }
  return last;
}

// One program in an 80 x 25 window of a tmux server of its own.
class Pane {
 public:
  Pane(const std::string& program, const std::filesystem::path& home) {
    char pattern[] = "/tmp/vlm-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    std::ofstream(dir_ / "tmux.conf") << "set -g status off\nset -g escape-time 0\nset -g history-limit 0\n";
    std::ofstream(dir_ / "run.sh") << "echo $$ > '" << (dir_ / "pid").string() << "'\nexec '" << program << "'\n";
    env_ = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + home.string(), "LC_ALL=C.UTF-8", "LANG=C.UTF-8",
            "TERM=xterm-256color", "TMUX_TMPDIR=" + dir_.string(), "VELMORA=" + home.string()};
    int status = 0;
    tmux({"new-session", "-d", "-s", "b", "-x", "80", "-y", "25", "-c", home.string(),
          "exec /bin/sh '" + (dir_ / "run.sh").string() + "'"},
         &status);
    if (status != 0) throw std::runtime_error("tmux new-session failed");
    started_ = true;
  }
  ~Pane() {
    if (started_) tmux({"kill-server"});
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  pid_t pid() {
    for (int i = 0; i < 500 && pid_ == 0; ++i) {
      std::ifstream in(dir_ / "pid");
      if (!(in >> pid_)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pid_;
  }
  void keys(const std::vector<std::string>& names) {
    std::vector<std::string> args = {"send-keys", "-t", "b"};
    args.insert(args.end(), names.begin(), names.end());
    tmux(args);
  }
  void text(const std::string& literal) { tmux({"send-keys", "-t", "b", "-l", literal}); }
  std::string screen() { return tmux({"capture-pane", "-p", "-t", "b"}); }
  // Polls the screen (every 20 ms) until it shows `what`.
  bool wait_for(const std::string& what, std::chrono::seconds deadline = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
      if (screen().find(what) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  std::string tmux(const std::vector<std::string>& args, int* status = nullptr) const {
    std::vector<std::string> all = {"tmux", "-u", "-S", (dir_ / "sock").string(), "-f", (dir_ / "tmux.conf").string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = env_;
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, "tmux", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; rc == 0 && (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
      if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
      else if (errno != EINTR) break;
    }
    ::close(fds[0]);
    int ws = 0;
    if (rc == 0) {
      while (::waitpid(pid, &ws, 0) < 0 && errno == EINTR) {}
    }
    if (status != nullptr) *status = rc == 0 && WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    return out;
  }

  std::filesystem::path dir_;
  std::vector<std::string> env_;
  pid_t pid_ = 0;
  bool started_ = false;
};

}  // namespace bench
