#pragma once
// Runs a program on a real terminal for end-to-end tests: a private tmux
// server (own socket and config in a temporary directory, so no user setting
// is ever read), one fixed 80x25 window, escape-time 0, LC_ALL=C.UTF-8 and
// TERM=xterm-256color. Sanitizer reports of the program go to log files in
// the same directory. Every wait has a deadline; nothing sleeps blindly.
//
//   if (!TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
//   TmuxSession t(VELMORA_BINARY, {{"VELMORA", dir}}, dir);
//   ASSERT_TRUE(t.wait_for("Conversion")) << t.capture();
//   t.send_keys({"Down", "Enter"});
//   EXPECT_EQ(t.wait_exit(), 0);
//   EXPECT_EQ(t.sanitizer_reports(), "");
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::test {

class TmuxSession {
 public:
  using Deadline = std::chrono::milliseconds;
  static constexpr Deadline default_deadline{10000};

  // Whether a tmux binary is on PATH (tests skip only when it is not).
  static bool available();

  // Starts the server and runs `command_line` (a simple shell command; it is
  // exec'd by /bin/sh so the program itself is the process that gets
  // signals) in `working_dir` (the temporary directory when empty), with the
  // given variables on top of a small fixed environment (PATH, HOME, the
  // locale, TERM and the sanitizer options). Throws std::runtime_error when
  // the server cannot be started.
  explicit TmuxSession(const std::string& command_line,
                       const std::map<std::string, std::string>& env = {},
                       const std::filesystem::path& working_dir = {},
                       int cols = 80, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Named keys as tmux spells them ("Enter", "Escape", "Down", "F10",
  // "M-s", "C-c", "BSpace", "PPage", ...), each sent as one key.
  void send_keys(std::initializer_list<std::string_view> names);
  // Text sent literally, character by character (UTF-8 allowed).
  void send_text(std::string_view text);
  // Raw bytes as the terminal would send them (escape sequences).
  void send_bytes(std::string_view bytes);

  // The visible screen: one line per row, trailing blanks kept, joined by LF.
  std::string capture();
  std::vector<std::string> lines();
  // `len` characters (code points) from 1-based (row, col) of the screen.
  std::string text_at(int row, int col, int len);
  // The screen with its colours and attributes as SGR escape sequences.
  std::string capture_with_escapes();
  // A tmux format about the pane, e.g. "#{cursor_flag}", "#{alternate_on}".
  std::string query(const std::string& format);

  // Polls the screen about every 20 ms until the predicate holds for the
  // capture or the deadline passes; returns whether it held.
  bool wait_for(const std::function<bool(const std::string&)>& predicate,
                Deadline deadline = default_deadline);
  bool wait_for(std::string_view text, Deadline deadline = default_deadline);

  // The program's exit status (128 + n when killed by signal n), or nothing
  // when it has not ended by the deadline. It is read from a file the pane's
  // wrapper shell writes, not from the pane's dead status, which tmux can
  // miss when a pane's terminal closed before its process ended.
  std::optional<int> wait_exit(Deadline deadline = default_deadline);
  // Process id of the program (0 when not known within the default deadline).
  pid_t program_pid();
  // Sends a signal to the program; false when it is not known or gone.
  bool signal_program(int signal_number);

  // Resizes the window (the program sees SIGWINCH).
  void resize(int cols, int rows);

  // Everything the sanitizers wrote; tests expect it to be empty.
  std::string sanitizer_reports() const;

  const std::filesystem::path& directory() const { return dir_; }

 private:
  // Runs one tmux client command on this session's server; returns its output.
  std::string tmux(const std::vector<std::string>& args, int* status = nullptr) const;

  std::filesystem::path dir_;
  std::filesystem::path socket_;
  std::filesystem::path config_;
  std::vector<std::string> environment_;
  bool started_ = false;
};

}  // namespace vlm::test
