// The real program on a real terminal: start-up, main screen, leaving, refusals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>

#include "support/test_machine.h"
#include "support/tmux_session.h"

// Runs the built binary as its own process, with VELMORA pointing at a fresh temporary home, and
// judges it by what can be seen from outside: the screen, the exit status and the files left
// behind. Two tests drive it through tmux and are skipped where tmux is missing; the last spawns
// it directly with its three standard streams off the terminal. A normal start creates the
// settings files in the home, and both refusals must leave vlmcolor.ini uncreated.
extern char** environ;

namespace vlm::test {
namespace {

const std::string title = "T R O V A N E   S C R I P T  F I L E   C O N V E R T E R";
// Compared as a prefix only; the reason that follows it varies, so the tests check just its shape.
const std::string refusal = "\aNo graphics mode available or 256k Memory required\n\n";

TEST(ShellEndToEnd, StartsInAnEmptyHomeAndReturnsToDos) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
  TempDir home;
  // The shell around the program reports the terminal settings it is left with.
  std::string command = std::string("/bin/sh -c '") + VELMORA_BINARY + "; s=$?; stty -a > " +
                        (home.path / "stty.txt").string() + "; echo status=$s; read x; exit $s'";
  TmuxSession t(command, {{"VELMORA", home.path.string()}}, home.path);
  ASSERT_TRUE(t.wait_for(" Exit ")) << t.capture();
  // The cell checks below read the screen once without waiting, so both texts must have appeared
  // first.
  ASSERT_TRUE(t.wait_for("V E R S I O N")) << t.capture();
  EXPECT_EQ(t.text_at(1, 12, 56), title) << t.capture();
  EXPECT_EQ(t.text_at(2, 2, 12), " Conversion ");
  EXPECT_EQ(t.text_at(2, 14, 7), " Setup ");
  EXPECT_EQ(t.text_at(2, 64, 6), " Exit ");
  EXPECT_EQ(t.text_at(6, 21, 39), " C D   D E S C R I P T I O N   F I L E ");
  EXPECT_EQ(t.text_at(3, 2, 1), "\u250C");
  EXPECT_EQ(t.text_at(24, 79, 1), "\u2518");
  EXPECT_EQ(t.text_at(25, 2, 7), " CD-ROM");
  EXPECT_EQ(t.query("#{cursor_flag}"), "0");

  EXPECT_EQ(home.read("vlmcolor.ini").size(), 56u);
  std::string dirs = home.read("vlmdirs.ini");
  ASSERT_EQ(dirs.size(), 392u);
  // Nine letters and the closing NUL; the explicit length 10 keeps that NUL in the expected
  // string.
  EXPECT_EQ(dirs.substr(155, 10), std::string("FILES.BBS\0", 10));

  // From Conversion over Setup to Exit, then Enter opens that menu.
  t.send_keys({"Right", "Right", "Enter"});
  ASSERT_TRUE(t.wait_for("Return to DOS")) << t.capture();
  t.send_keys({"Enter"});
  // The shell after the program reads a line: the terminal is back in its
  // normal modes, main screen, cursor shown.
  ASSERT_TRUE(t.wait_for("status=0")) << t.capture();
  EXPECT_EQ(t.query("#{alternate_on}"), "0");
  EXPECT_EQ(t.query("#{cursor_flag}"), "1");
  // Complete by now, since the shell runs stty before it echoes the status.
  std::string modes = home.read("stty.txt");
  // With line ends turned to blanks, " icanon " matches anywhere in the list, yet not "-icanon",
  // which means the mode is off.
  for (char& c : modes) {
    if (c == '\n') c = ' ';
  }
  EXPECT_NE(modes.find(" icanon "), std::string::npos) << modes;
  EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
  // Ends the shell's `read x`, which kept the pane alive for the queries; the shell then exits
  // with the program's status.
  t.send_keys({"Enter"});
  EXPECT_EQ(t.wait_exit(), 0) << t.capture();
  EXPECT_EQ(t.sanitizer_reports(), "");
}

TEST(ShellEndToEnd, RefusesWhenStdoutIsNotATerminal) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
  TempDir home;
  std::string out = (home.path / "out.txt").string();
  TmuxSession t(std::string(VELMORA_BINARY) + " > " + out, {{"VELMORA", home.path.string()}},
                home.path);
  EXPECT_EQ(t.wait_exit(), 255) << t.capture();
  std::string text = read_file(out);
  ASSERT_TRUE(text.starts_with(refusal)) << text;
  std::string reason = text.substr(refusal.size());
  EXPECT_FALSE(reason.empty());
  EXPECT_TRUE(reason.ends_with("\n")) << reason;
  // The first newline is also the last character, so the reason is exactly one line.
  EXPECT_EQ(reason.find('\n'), reason.size() - 1) << reason;
  EXPECT_FALSE(home.exists("vlmcolor.ini"));
  EXPECT_EQ(t.sanitizer_reports(), "");
}

TEST(ShellEndToEnd, RefusesWithoutAnyTerminal) {
  TempDir home;
  std::string out = (home.path / "out.txt").string();
  std::string err = (home.path / "err.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string binary = VELMORA_BINARY;
  char* argv[] = {binary.data(), nullptr};
  std::vector<std::string> env_s;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string v = *e;
    // Drops an inherited value, so the child sees only the one added below.
    if (!v.starts_with("VELMORA=")) env_s.push_back(v);
  }
  env_s.push_back("VELMORA=" + home.path.string());
  std::vector<char*> envp;
  // Pointers are taken once env_s is complete, as a later push_back could move the strings.
  for (auto& v : env_s) envp.push_back(v.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  std::string text = read_file(out);
  EXPECT_TRUE(text.starts_with(refusal)) << text;
  // A lone newline after the refusal is not enough; some reason must be given.
  EXPECT_GT(text.size(), refusal.size() + 1) << text;
  EXPECT_EQ(read_file(err), "");
  EXPECT_FALSE(home.exists("vlmcolor.ini"));
}

}  // namespace
}  // namespace vlm::test
