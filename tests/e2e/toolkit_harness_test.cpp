// The tmux harness itself: what other end-to-end tests rely on.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <csignal>
#include <string>

#include "support/test_machine.h"
#include "support/tmux_session.h"

namespace vlm::test {
namespace {

using namespace std::chrono_literals;

TEST(TmuxHarness, RunsCommandInFixedWindowAndReportsScreenColoursAndStatus) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
  TempDir work;
  // The doubled backslashes leave the octal escapes to the shell's printf, which writes bytes E2
  // 94 8C, the UTF-8 form of U+250C. `read x` then holds the program until the test types a line.
  TmuxSession t(
      "/bin/sh -c 'printf \"\\342\\224\\214%s\\033[31;44mRED\\033[0m\\n\" \"$GREETING\"; pwd; read x; "
      "printf \"got %s\\n\" \"$x\"; exit 3'",
      {{"GREETING", "hello"}}, work.path);
  ASSERT_TRUE(t.wait_for("RED")) << t.capture();
  EXPECT_EQ(t.lines().size(), 25u);
  EXPECT_EQ(t.query("#{pane_width}x#{pane_height}"), "80x25");
  EXPECT_EQ(t.text_at(1, 1, 1), "\u250C");
  // Columns count from 1 in cells, not bytes: the three-byte corner fills column 1, so "hello"
  // takes 2 to 6 and "RED" starts at 7.
  EXPECT_EQ(t.text_at(1, 2, 5), "hello");
  EXPECT_EQ(t.text_at(1, 7, 3), "RED");
  // The program sent both colours in one sequence, 31;44, but the capture is expected to give each
  // its own.
  EXPECT_NE(t.capture_with_escapes().find("\033[31m\033[44mRED"), std::string::npos)
      << t.capture_with_escapes();
  EXPECT_EQ(t.lines()[1].substr(0, work.path.string().size()), work.path.string());
  t.send_text("an é");
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for("got an é")) << t.capture();
  EXPECT_EQ(t.wait_exit(), 3);
  EXPECT_EQ(t.sanitizer_reports(), "");
}

TEST(TmuxHarness, WaitsEndAtTheirDeadlines) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
  // `exec` puts sleep in the shell's place, so no shell is left waiting on a child when the signal
  // comes.
  TmuxSession t("/bin/sh -c 'echo ready; exec sleep 30'");
  ASSERT_TRUE(t.wait_for("ready")) << t.capture();
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(t.wait_for("never shown", 200ms));
  EXPECT_EQ(t.wait_exit(200ms), std::nullopt);
  // The two waits need about 400 ms together; the bound leaves slack yet stays far below the 30 s
  // sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  ASSERT_TRUE(t.signal_program(SIGTERM));
  EXPECT_EQ(t.wait_exit(), 128 + SIGTERM);
}

// The signal mask line `field` ("SigBlk", "SigIgn") of a process.
unsigned long long signal_set(pid_t pid, const std::string& field) {
  const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find(field + ":");
  // All bits set makes a missing field fail a test for a clear bit.
  if (at == std::string::npos) return ~0ULL;
  return std::stoull(status.substr(at + field.size() + 1), nullptr, 16);
}

// A test thread may run with SIGCHLD blocked. The server must not inherit
// that: it would never hear of a pane's ended process and leave it a
// zombie with no status.
TEST(TmuxHarness, ServerHearsOfEndedChildrenWhateverTheTestBlocks) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGCHLD);
  // A new process inherits the mask, so SIGCHLD must be blocked before the session is created.
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
  unsigned long long server_mask = ~0ULL;
  std::optional<int> status;
  {
    TmuxSession t("/bin/sh -c 'echo ready; sleep 0.1 & wait; exit 5'");
    // `#{pid}` is the tmux server's process, not the pane's.
    server_mask = signal_set(static_cast<pid_t>(std::stol(t.query("#{pid}"))), "SigBlk");
    status = t.wait_exit();
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // Signal n is bit n - 1: where SIGCHLD is 17, the mask is 0x10000.
  EXPECT_EQ(server_mask & (1ULL << (SIGCHLD - 1)), 0u) << std::hex << server_mask;
  EXPECT_EQ(status, 5);
}

}  // namespace
}  // namespace vlm::test
