/*
 * Runs the program under test as a real child process and collects its status, output and
 * sanitizer reports. The constructor makes a temporary directory, builds environment and
 * arguments, and spawns the child with its streams sent to files there or to a target that fails.
 * wait() polls until the child ends or the deadline passes, then reads those files; the destructor
 * kills a child still running and removes the directory. pid_ links the three: it is positive only
 * while there is a child to collect.
 */
#include "support/command_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "support/test_machine.h"

namespace vlm::test {

namespace {

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : fallback;
}

}  // namespace

CommandProcess::CommandProcess(const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env,
                               const std::filesystem::path& working_dir, Stdout out, Stderr err) {
  std::string templ = (std::filesystem::temp_directory_path() / "vlm-cmd-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = templ;

  // The child gets just these variables and the caller's, not the test runner's environment. The
  // sanitizer logs are sent to the temporary directory, where wait() looks for them.
  std::map<std::string, std::string> vars = {
      {"PATH", env_or("PATH", "/usr/local/bin:/usr/bin:/bin")},
      {"HOME", dir_.string()},
      {"LC_ALL", "C"},
      {"ASAN_OPTIONS", "log_path=" + (dir_ / "asan").string() + ":detect_leaks=1"},
      {"UBSAN_OPTIONS", "log_path=" + (dir_ / "ubsan").string() + ":print_stacktrace=1"},
  };
  // The caller's values come last, so they replace the defaults above.
  for (const auto& [k, v] : env) vars[k] = v;
  std::vector<std::string> env_s;
  for (const auto& [k, v] : vars) env_s.push_back(k + "=" + v);
  std::vector<char*> envp;
  // The pointers are taken in a second loop, once env_s is complete: a push_back could move the
  // strings and leave earlier pointers dangling. The arguments below are built the same way.
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv_s = {VELMORA_BINARY};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  const std::string out_path = (dir_ / "stdout").string();
  const std::string err_path = (dir_ / "stderr").string();
  int pipe_fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, 0);
  if (out == Stdout::closed_pipe) {
    // A pipe whose reading end is closed: every write fails with EPIPE.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    ::close(pipe_fds[0]);
    // O_CLOEXEC closes the pipe's own descriptors when the program starts, while the copy made by
    // dup2 does not carry the flag and stays open as standard output.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  } else if (out == Stdout::closed) {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else if (out == Stdout::full) {
    // Opening /dev/full succeeds, but writes to it fail with ENOSPC, as on a full disk.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  if (err == Stderr::closed) {
    posix_spawn_file_actions_addclose(&actions, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  // The child starts with default signal actions, whatever the test runner set.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all;
  sigfillset(&all);
  // Ignored signals and the signal mask pass through exec. With SIGPIPE still ignored or blocked
  // from the runner, the child would behave differently on the closed pipe.
  posix_spawnattr_setsigdefault(&attr, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // File actions run in the order they were added, so the directory changes after the output files
  // are opened.
  posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
  const int rc = ::posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error("posix_spawn failed");
  }
}

CommandProcess::~CommandProcess() {
  // After wait() has collected the child pid_ is -1, so no signal goes to a process id that the
  // system may have given to another process.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int ws = 0;
    ::waitpid(pid_, &ws, 0);
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

CommandRun CommandProcess::wait(std::chrono::milliseconds deadline) {
  CommandRun r;
  const auto until = std::chrono::steady_clock::now() + deadline;
  int ws = 0;
  for (;;) {
    // WNOHANG returns 0 while the child is still running, which leads on to the deadline check and
    // a 5 ms sleep.
    const pid_t got = ::waitpid(pid_, &ws, WNOHANG);
    if (got == pid_) break;
    if (got < 0 && errno != EINTR) return r;
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &ws, 0);
      pid_ = -1;
      // After a timeout the result carries just the error output so far; status, standard output
      // and sanitizer reports keep their initial values.
      r.err = read_file(dir_ / "stderr");
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  // A child ended by a signal gets 128 plus its number, as in a shell: SIGSEGV, 11, gives 139.
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : WIFSIGNALED(ws) ? 128 + WTERMSIG(ws) : -1;
  r.out = read_file(dir_ / "stdout");
  r.err = read_file(dir_ / "stderr");
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    // The sanitizers add the process id to log_path, so the files are found by how their names
    // start, and several are joined into one text.
    if (name.starts_with("asan") || name.starts_with("ubsan")) r.sanitizer_reports += read_file(entry.path());
  }
  return r;
}

// Standard error goes straight to a file, so it can be read while the child is still running.
std::string CommandProcess::err_so_far() const { return read_file(dir_ / "stderr"); }

CommandRun run_velmora(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env,
                       const std::filesystem::path& working_dir, Stdout out, Stderr err) {
  CommandProcess p(args, env, working_dir, out, err);
  // The texts are read into the result before p is destroyed and its directory removed.
  return p.wait();
}

}  // namespace vlm::test
