/*
 * Drives a program in a tmux pane by spawning a short-lived tmux client for each operation, all
 * aimed at one server through a socket in a private folder. The constructor writes the config and
 * a launch script there and starts the session; the shells in the pane leave the program's pid and
 * exit status in the same folder as files. Input methods become send-keys commands, screen methods
 * capture the pane afresh, and waiting methods poll the screen or those files until a deadline.
 * The destructor removes the folder, so sanitizer reports have to be read before it runs.
 */
#include "support/tmux_session.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "support/test_machine.h"

namespace vlm::test {
namespace {

// Session "t", window 0, pane 0; the name must match the one given to new-session, and resize()
// spells out the same window.
constexpr const char* target = "t:0.0";
constexpr auto poll_interval = std::chrono::milliseconds(20);

// Single-quotes a word for /bin/sh.
std::string sh_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  // A variable that is set but empty counts as unset.
  return (v != nullptr && *v != '\0') ? std::string(v) : fallback;
}

// Socket paths are limited to about 100 bytes, so prefer the short /tmp.
std::filesystem::path make_private_dir() {
  std::error_code ec;
  std::filesystem::path base = "/tmp";
  if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path();
  std::string templ = (base / "vlm-tmux-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with its own
  // terminator.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    throw std::runtime_error(std::string("mkdtemp failed: ") + std::strerror(errno));
  }
  return std::filesystem::path(buf.data());
}

// Length in bytes of the UTF-8 sequence that starts with `lead`.
std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  // A stray continuation byte or an invalid lead counts as one character, so a caller stepping
  // through a line always moves forward.
  return 1;
}

}  // namespace

bool TmuxSession::available() {
  std::string path = env_or("PATH", "/usr/bin:/bin");
  std::stringstream ss(path);
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    if (dir.empty()) continue;
    std::string candidate = dir + "/tmux";
    if (::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

TmuxSession::TmuxSession(const std::string& command_line,
                         const std::map<std::string, std::string>& env,
                         const std::filesystem::path& working_dir, int cols, int rows) {
  dir_ = make_private_dir();
  socket_ = dir_ / "sock";
  config_ = dir_ / "tmux.conf";

  {
    // The enclosing braces close the stream, so the settings are on disk before the first client
    // reads them.
    std::ofstream conf(config_, std::ios::trunc);
    conf << "set -g default-terminal xterm-256color\n"
            "set -g default-shell /bin/sh\n"
            "set -g escape-time 0\n"
            "set -g status off\n"
            "set -g remain-on-exit on\n"
            "set -g history-limit 0\n"
            "set -g focus-events off\n"
            "set -g assume-paste-time 0\n";
  }
  {
    // The program writes no output of ours: the script records its pid and
    // then becomes the program, so signals reach the program itself.
    std::ofstream run(dir_ / "run.sh", std::ios::trunc);
    // The command line goes in unquoted so that the shell splits it into words. exec covers only
    // its first command: with "a; b", b would not run once a has started.
    run << "echo $$ > " << sh_quote((dir_ / "pid").string()) << "\n"
        << "exec " << command_line << "\n";
  }

  std::map<std::string, std::string> vars = {
      {"PATH", env_or("PATH", "/usr/local/bin:/usr/bin:/bin")},
      {"HOME", env_or("HOME", dir_.string())},
      {"LC_ALL", "C.UTF-8"},
      {"LANG", "C.UTF-8"},
      {"TERM", "xterm-256color"},
      {"TMUX_TMPDIR", dir_.string()},
      {"ASAN_OPTIONS", "log_path=" + (dir_ / "asan").string() + ":detect_leaks=1"},
      {"UBSAN_OPTIONS", "log_path=" + (dir_ / "ubsan").string() + ":print_stacktrace=1"},
  };
  // The caller's values replace defaults of the same name. Every client gets the resulting list,
  // and the first one hands it to the server and so to the pane.
  for (const auto& [k, v] : env) vars[k] = v;
  for (const auto& [k, v] : vars) environment_.push_back(k + "=" + v);

  std::filesystem::path cwd = working_dir.empty() ? dir_ : working_dir;
  // The status is written under this name and then moved within the folder, so wait_exit() finds
  // either no file or a complete one.
  std::string exit_tmp = (dir_ / "exit.tmp").string();
  std::string exit_file = (dir_ / "exit").string();
  // Ctrl+C and Ctrl+\ typed in the pane reach the whole foreground group:
  // the wrapper catches them so that it lives to record the exit status (a
  // caught signal is back to its default in the program).
  std::string shell_command = "trap : INT QUIT; /bin/sh " + sh_quote((dir_ / "run.sh").string()) +
                              "; echo $? > " + sh_quote(exit_tmp) + " && mv " +
                              sh_quote(exit_tmp) + " " + sh_quote(exit_file) +
                              // The pane stays alive, so the screen and cursor
                              // the program left behind can still be read.
                              "; exec sleep 1000000";

  int status = 0;
  std::string out = tmux({"new-session", "-d", "-s", "t", "-x", std::to_string(cols), "-y",
                          std::to_string(rows), "-c", cwd.string(), shell_command},
                         &status);
  if (status != 0) {
    // A constructor that throws gets no destructor call, so the folder has to be removed here.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    throw std::runtime_error("tmux new-session failed: " + out);
  }
  started_ = true;
}

TmuxSession::~TmuxSession() {
  // Must precede the removal below: the client reaches the server through the socket in that
  // folder.
  if (started_) tmux({"kill-server"});
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

// Standard output and error share one pipe, so an error message comes back as the returned text.
// `status` receives the client's exit code, or -1 when the pipe, the spawn or the wait failed or a
// signal ended the client; without it, a caller cannot tell a failure from output.
std::string TmuxSession::tmux(const std::vector<std::string>& args, int* status) const {
  std::vector<std::string> argv_s = {"tmux", "-u", "-S", socket_.string(), "-f", config_.string()};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  // posix_spawnp takes non-const strings, so a const method needs a copy. The pointers go into
  // that copy, which must stay unchanged until the spawn.
  std::vector<std::string> env_s = environment_;
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  int fds[2];
  // Close-on-exec keeps the original descriptors out of the client; the duplicates made on 1 and 2
  // lose the flag. A server that inherited the write end could hold it open, and the read loop
  // would never see end of file.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    if (status != nullptr) *status = -1;
    return "pipe failed";
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  // The first client forks the server, which keeps the client's signal mask
  // and ignored signals: blocked or ignored SIGCHLD there would leave ended
  // panes as zombies, so every client starts with both at their defaults.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, child;
  sigemptyset(&none);
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &child);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, "tmux", &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  if (rc == 0) {
    char buf[4096];
    // Drains the pipe before waiting: a client with more output than the pipe holds would block in
    // write while this process blocked in waitpid.
    for (;;) {
      ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n > 0) {
        out.append(buf, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
  }
  ::close(fds[0]);
  int result = -1;
  if (rc == 0) {
    int ws = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &ws, 0);
    } while (r < 0 && errno == EINTR);
    // A client that could not be waited for has not succeeded.
    if (r == pid && WIFEXITED(ws)) result = WEXITSTATUS(ws);
  } else {
    out = std::string("cannot run tmux: ") + std::strerror(rc);
  }
  if (status != nullptr) *status = result;
  return out;
}

void TmuxSession::send_keys(std::initializer_list<std::string_view> names) {
  std::vector<std::string> args = {"send-keys", "-t", target};
  for (auto n : names) args.emplace_back(n);
  tmux(args);
}

void TmuxSession::send_text(std::string_view text) {
  if (text.empty()) return;
  // With -l tmux looks up no key names: "Enter" types five letters instead of pressing the key.
  tmux({"send-keys", "-l", "-t", target, std::string(text)});
}

void TmuxSession::send_bytes(std::string_view bytes) {
  if (bytes.empty()) return;
  std::vector<std::string> args = {"send-keys", "-H", "-t", target};
  static constexpr char hex[] = "0123456789abcdef";
  // Unsigned, so that the shift gives an index from 0 to 15 for bytes of 0x80 and up as well. Byte
  // 0x1b becomes the argument "1b".
  for (unsigned char c : bytes) {
    args.push_back(std::string{hex[c >> 4], hex[c & 15]});
  }
  tmux(args);
}

// Each call takes a new snapshot, so two calls in a row can see different screens.
std::vector<std::string> TmuxSession::lines() {
  std::string out = tmux({"capture-pane", "-p", "-N", "-t", target});
  std::vector<std::string> result;
  std::stringstream ss(out);
  std::string line;
  while (std::getline(ss, line)) result.push_back(line);
  return result;
}

std::string TmuxSession::capture() {
  std::string joined;
  for (const auto& l : lines()) {
    joined += l;
    joined += '\n';
  }
  return joined;
}

// Columns are counted in code points, so a double-width character counts as one. For the row
// "é12", col 2 and len 1, `pos` steps over two bytes to 2 and `end` reaches 3, which gives "1". A
// position outside the screen gives an empty string, and a length past the row's end is cut short.
std::string TmuxSession::text_at(int row, int col, int len) {
  auto all = lines();
  if (row < 1 || static_cast<std::size_t>(row) > all.size() || col < 1 || len <= 0) return {};
  const std::string& l = all[static_cast<std::size_t>(row - 1)];
  std::size_t pos = 0;
  for (int c = 1; c < col && pos < l.size(); ++c) pos += utf8_length(static_cast<unsigned char>(l[pos]));
  std::size_t end = pos;
  for (int i = 0; i < len && end < l.size(); ++i) end += utf8_length(static_cast<unsigned char>(l[end]));
  if (pos >= l.size()) return {};
  return l.substr(pos, std::min(end, l.size()) - pos);
}

std::string TmuxSession::capture_with_escapes() {
  return tmux({"capture-pane", "-p", "-e", "-N", "-t", target});
}

std::string TmuxSession::query(const std::string& format) {
  std::string out = tmux({"display-message", "-p", "-t", target, format});
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

bool TmuxSession::wait_for(const std::function<bool(const std::string&)>& predicate,
                           Deadline deadline) {
  auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    // The screen is tested before the clock, so even a zero deadline gets one look.
    if (predicate(capture())) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(poll_interval);
  }
}

bool TmuxSession::wait_for(std::string_view text, Deadline deadline) {
  std::string needle(text);
  // Rows are joined by LF, so a text that wraps onto the next row is not found.
  return wait_for([&](const std::string& screen) { return screen.find(needle) != std::string::npos; },
                  deadline);
}

std::optional<int> TmuxSession::wait_exit(Deadline deadline) {
  auto until = std::chrono::steady_clock::now() + deadline;
  auto file = dir_ / "exit";
  for (;;) {
    std::string content = read_file(file);
    // Empty means that the wrapper has not recorded a status yet, so polling goes on.
    if (!content.empty()) {
      try {
        return std::stoi(content);
      } catch (const std::exception&) {
        return std::nullopt;
      }
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(poll_interval);
  }
}

pid_t TmuxSession::program_pid() {
  auto until = std::chrono::steady_clock::now() + default_deadline;
  for (;;) {
    std::string content = read_file(dir_ / "pid");
    // This file is written in place, not moved, so only the closing newline proves it complete:
    // "12" read out of "1234\n" would name another process.
    if (!content.empty() && content.back() == '\n') {
      try {
        return static_cast<pid_t>(std::stol(content));
      } catch (const std::exception&) {
        return 0;
      }
    }
    if (std::chrono::steady_clock::now() >= until) return 0;
    std::this_thread::sleep_for(poll_interval);
  }
}

bool TmuxSession::signal_program(int signal_number) {
  pid_t pid = program_pid();
  // kill() takes 0 and negative numbers as process groups; 0 would signal the test's own group.
  if (pid <= 0) return false;
  // Once the program has ended its pid may be reused: never signal then.
  if (!read_file(dir_ / "exit").empty()) return false;
  return ::kill(pid, signal_number) == 0;
}

void TmuxSession::resize(int cols, int rows) {
  tmux({"resize-window", "-t", "t:0", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

std::string TmuxSession::sanitizer_reports() const {
  std::string all;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dir_, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    // The sanitizers add a process id to log_path, so the files are matched by prefix.
    if (name.rfind("asan", 0) == 0 || name.rfind("ubsan", 0) == 0) {
      all += "==== " + name + "\n" + read_file(it->path());
    }
  }
  return all;
}

}  // namespace vlm::test
