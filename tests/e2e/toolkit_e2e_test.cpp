// The terminal platform and the screen toolkit on a real terminal: a small
// driver program run in tmux, checked through the screen tmux shows.
#include <gtest/gtest.h>

#include <signal.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "support/tmux_session.h"

namespace vlm::test {
namespace {

using namespace std::chrono_literals;

const std::string driver = TOOLKIT_DRIVER;
constexpr const char* ready = "Enter opens the menu";

#define REQUIRE_TMUX() \
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux not installed"

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// The line of the keys the driver read, from "Keys:" on, without the border.
std::string key_line(TmuxSession& t) {
  std::string line = t.text_at(9, 4, 75);
  auto end = line.find_last_not_of(' ');
  return end == std::string::npos ? "" : line.substr(0, end + 1);
}

// Some line of the screen, without its trailing blanks, is exactly `text`.
bool shows_line(TmuxSession& t, const std::string& text) {
  return t.wait_for([&](const std::string&) {
    for (std::string line : t.lines()) {
      line.erase(line.find_last_not_of(' ') + 1);
      if (line == text) return true;
    }
    return false;
  });
}

bool wait_query(TmuxSession& t, const std::string& format, const std::string& value) {
  return t.wait_for([&](const std::string&) { return t.query(format) == value; }, 5000ms);
}

TEST(ToolkitOnTerminal, DrawsFrameColoursMenuAndFieldThenExitsRestored) {
  REQUIRE_TMUX();
  TmuxSession t(driver);
  ASSERT_TRUE(t.wait_for(ready)) << t.capture();

  // Title line, box corners at their cells, colours as SGR.
  EXPECT_EQ(t.text_at(1, 27, 27), "T O O L K I T   D R I V E R");
  EXPECT_EQ(t.text_at(3, 1, 2), "\u2502\u250C");
  EXPECT_EQ(t.text_at(24, 79, 2), "\u2518\u2502");
  EXPECT_EQ(t.query("#{cursor_flag} #{alternate_on}"), "0 1");
  std::string escaped = t.capture_with_escapes();
  EXPECT_TRUE(contains(escaped, "\033[46m")) << "cyan title background\n" << escaped;
  EXPECT_TRUE(contains(escaped, "\033[31m T O O L K I T")) << "red title\n" << escaped;
  EXPECT_TRUE(contains(escaped, "\033[38;5;130m\033[40mBROWN")) << escaped;
  EXPECT_TRUE(contains(escaped, "\033[97m\033[101mBRIGHT")) << "bright background\n" << escaped;

  // The pull-down: frame at screen row 4, column 31; first item selected.
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Blink mode")) << t.capture();
  std::string rule;
  for (int i = 0; i < 13; ++i) rule += "\u2500";
  EXPECT_EQ(t.text_at(4, 31, 15), "\u250C" + rule + "\u2510");
  EXPECT_EQ(t.text_at(5, 31, 15), "\u2502 Enter name  \u2502");
  EXPECT_EQ(t.text_at(10, 31, 15), "\u2502 Quit        \u2502");
  EXPECT_EQ(t.text_at(11, 31, 15), "\u2514" + rule + "\u2518");

  // The text field: typed letters, a Backspace, then Enter.
  t.send_keys({"Enter"});
  t.send_text("abcx");
  t.send_keys({"BSpace"});
  t.send_text("\u00FC");
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Name: abc\u00FC ")) << t.capture();
  EXPECT_FALSE(t.wait_for("Blink mode", 100ms)) << "menu closed, screen under it restored\n" << t.capture();

  // Blink mode: bit 7 now blinks instead of brightening the background.
  t.send_keys({"Enter", "Down", "Enter"});
  ASSERT_TRUE(t.wait_for([&](const std::string&) {
    return contains(t.capture_with_escapes(), "\033[5m\033[97m\033[41mBRIGHT");
  })) << t.capture_with_escapes();

  // Beep: the terminal bell.
  EXPECT_EQ(t.query("#{window_bell_flag}"), "0");
  t.send_keys({"Enter", "Down", "Down", "Enter"});
  EXPECT_TRUE(wait_query(t, "#{window_bell_flag}", "1"));

  t.send_keys({"Enter", "Up", "Enter"});
  EXPECT_EQ(t.wait_exit(), 0) << t.capture();
  EXPECT_EQ(t.query("#{cursor_flag} #{alternate_on}"), "1 0");
  EXPECT_EQ(t.sanitizer_reports(), "");
}

TEST(ToolkitOnTerminal, DecodesKeysAsThePcKeyboardGivesThem) {
  REQUIRE_TMUX();
  TmuxSession t(driver);
  ASSERT_TRUE(t.wait_for(ready)) << t.capture();

  struct Step {
    std::vector<std::string> keys;  // tmux key names
    std::string raw;
    std::string shown;  // how the driver's key line ends afterwards
  };
  const Step steps[] = {
      {{"F1", "F10", "M-s", "M-x"}, "", "0,59 0,68 0,31 0,45"},
      {{"Up", "Down", "Left", "Right"}, "", "0,72 0,80 0,75 0,77"},
      // Alt and Ctrl with an arrow have codes of their own; Shift gives the arrow.
      {{"M-Up", "M-Down", "M-Left", "M-Right"}, "", "0,152 0,160 0,155 0,157"},
      {{"C-Up", "C-Down", "C-Left", "C-Right", "S-Up"}, "", "0,141 0,145 0,115 0,116 0,72"},
      {{}, "\x1b\x1b[B\x1b\x1bOA", "0,160 0,152"},
      {{"Home", "End", "PPage", "NPage", "IC", "DC"}, "", "0,71 0,79 0,73 0,81 0,82 0,83"},
      {{"BSpace", "Tab", "C-c", "C-z", "C-\\"}, "", "8,14 9,15 3,46 26,44 28,43"},
      // Sequences of other terminals, and Backspace as 8.
      {{}, "\x1bOP\x1b[[E\x1b[1~\x1b[4~\x08", "0,59 0,63 0,71 0,79 8,14"},
      // A lone Esc comes through in a fraction of a second (a terminal library's
      // usual one-second Esc delay would miss the deadline).
      {{"Escape"}, "", "27,1"},
  };
  for (const Step& s : steps) {
    for (const std::string& k : s.keys) t.send_keys({k});
    t.send_bytes(s.raw);
    auto deadline = s.shown == "27,1" ? 400ms : TmuxSession::default_deadline;
    EXPECT_TRUE(t.wait_for([&](const std::string&) {
      std::string line = key_line(t);
      return line.size() >= s.shown.size() && line.compare(line.size() - s.shown.size(), s.shown.size(), s.shown) == 0;
    }, deadline)) << "expected keys ending " << s.shown << "\n" << key_line(t);
  }
  t.send_text("\u00E9\u00C4\u2591");
  EXPECT_TRUE(t.wait_for("130,0 142,0 176,0")) << key_line(t);

  ASSERT_TRUE(t.signal_program(SIGTERM));
  EXPECT_EQ(t.wait_exit(), 128 + SIGTERM);
  EXPECT_EQ(t.sanitizer_reports(), "");
}

TEST(ToolkitOnTerminal, KeysTypedDuringAPauseWaitTheirTurn) {
  REQUIRE_TMUX();
  TmuxSession t(driver);
  ASSERT_TRUE(t.wait_for(ready)) << t.capture();
  t.send_keys({"F12"});
  // The screen is brought up to date before the pause begins.
  ASSERT_TRUE(t.wait_for([&](const std::string&) { return key_line(t) == "Keys: 0,134"; }, 1000ms))
      << key_line(t);
  t.send_text("ab");
  t.send_keys({"Up", "Escape"});
  // Nothing is read while the pause lasts ...
  EXPECT_FALSE(t.wait_for([&](const std::string&) { return key_line(t) != "Keys: 0,134"; }, 300ms))
      << key_line(t);
  // ... and afterwards every key comes, in the order typed.
  EXPECT_TRUE(t.wait_for([&](const std::string&) {
    return key_line(t) == "Keys: 0,134 97,30 98,48 0,72 27,1";
  })) << key_line(t);
  ASSERT_TRUE(t.signal_program(SIGTERM));
  EXPECT_EQ(t.wait_exit(), 128 + SIGTERM);
  EXPECT_EQ(t.sanitizer_reports(), "");
}

TEST(ToolkitOnTerminal, SignalsRestoreTheTerminal) {
  REQUIRE_TMUX();
  // A job-control shell, so that a stop really stops the driver and the
  // shell can bring it back with fg once a line is typed.
  TmuxSession t("/bin/sh -c 'set -m; echo shell-screen; \"$0\"; echo job-stopped; read x; fg' " +
                    driver,
                {{"TOOLKIT_DRIVER_PID_FILE", "driver.pid"}});
  ASSERT_TRUE(t.wait_for(ready)) << t.capture();
  pid_t pid = 0;
  ASSERT_TRUE(t.wait_for([&](const std::string&) {
    std::ifstream in(t.directory() / "driver.pid");
    return static_cast<bool>(in >> pid) && pid > 0;
  }));

  // Stopped: the terminal is the shell's again, cursor shown.
  ASSERT_EQ(::kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(t.wait_for("job-stopped")) << t.capture();
  EXPECT_EQ(t.query("#{alternate_on} #{cursor_flag}"), "0 1");
  EXPECT_TRUE(contains(t.capture(), "shell-screen\njob-stopped")) << t.capture();

  // Continued by fg: set up again and redrawn whole; the keyboard works.
  t.send_keys({"Enter"});
  EXPECT_TRUE(wait_query(t, "#{alternate_on} #{cursor_flag}", "1 0")) << t.capture();
  EXPECT_TRUE(t.wait_for(ready)) << t.capture();
  EXPECT_EQ(t.text_at(3, 2, 1), "\u250C");
  EXPECT_EQ(t.text_at(24, 79, 1), "\u2518");
  t.send_keys({"F2"});
  EXPECT_TRUE(t.wait_for("Keys: 0,60")) << t.capture();

  // Terminated: restored, and the shell's screen is back.
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(t.wait_exit(), 128 + SIGTERM);
  EXPECT_EQ(t.query("#{alternate_on} #{cursor_flag}"), "0 1");
  EXPECT_TRUE(contains(t.capture(), "shell-screen\njob-stopped")) << t.capture();
  EXPECT_EQ(t.sanitizer_reports(), "");
}

TEST(ToolkitOnTerminal, CommandGetsTheTerminalAndTheScreenComesBackWhole) {
  REQUIRE_TMUX();
  TmuxSession t(driver, {{"TOOLKIT_DRIVER_COMMAND", "echo in-command; read answer; exit \"$answer\""}});
  ASSERT_TRUE(t.wait_for(ready)) << t.capture();
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // typed while the command runs
    std::string status;
    bool waits;  // its words stay until a key
  };
  const Case cases[] = {
      {"exit status", {"3", "Enter"}, "Status: 3", true},
      {"success", {"0", "Enter"}, "Status: 0", false},
      // Ctrl+C ends the command, not the program.
      {"interrupted", {"C-c"}, "Status: 130", false},
  };
  for (const Case& c : cases) {
    t.send_keys({"Enter", "Up", "Up", "Up", "Enter"});
    ASSERT_TRUE(t.wait_for("in-command")) << c.name << "\n" << t.capture();
    EXPECT_TRUE(wait_query(t, "#{alternate_on} #{cursor_flag}", "0 1")) << c.name;
    for (const std::string& k : c.keys) t.send_keys({k});
    if (c.waits) {
      ASSERT_TRUE(t.wait_for("ended with status 3; press a key to go back")) << t.capture();
      EXPECT_FALSE(t.wait_for(c.status, std::chrono::milliseconds(500))) << t.capture();
      t.send_keys({"Up"});
    }
    EXPECT_TRUE(t.wait_for(c.status)) << c.name << "\n" << t.capture();
    EXPECT_EQ(t.query("#{alternate_on} #{cursor_flag}"), "1 0") << c.name;
    EXPECT_EQ(t.text_at(3, 2, 1), "\u250C") << c.name;
    EXPECT_EQ(t.text_at(24, 79, 1), "\u2518") << c.name;
    EXPECT_FALSE(contains(t.capture(), "in-command")) << c.name << "\n" << t.capture();
  }
  ASSERT_TRUE(t.signal_program(SIGTERM));
  EXPECT_EQ(t.wait_exit(), 128 + SIGTERM);
  EXPECT_EQ(t.sanitizer_reports(), "");
}

TEST(ToolkitOnTerminal, LongWorkShowsProgressAndEndsOnTermination) {
  REQUIRE_TMUX();
  TmuxSession t(driver);
  ASSERT_TRUE(t.wait_for(ready)) << t.capture();
  t.send_keys({"Enter", "Up", "Up", "Enter"});
  std::string first;
  ASSERT_TRUE(t.wait_for([&](const std::string&) {
    first = t.text_at(13, 4, 20);
    return first.rfind("Work: ", 0) == 0;
  })) << t.capture();
  // The screen keeps changing while the program never waits for a key.
  EXPECT_TRUE(t.wait_for([&](const std::string&) { return t.text_at(13, 4, 20) != first; })) << first;
  ASSERT_TRUE(t.signal_program(SIGTERM));
  EXPECT_EQ(t.wait_exit(3000ms), 128 + SIGTERM) << "poll() ends the work";
  EXPECT_EQ(t.query("#{alternate_on} #{cursor_flag}"), "0 1");
  EXPECT_EQ(t.sanitizer_reports(), "");
}

TEST(ToolkitOnTerminal, CrashSignalsRestoreTheTerminalAndEndWithTheSignal) {
  REQUIRE_TMUX();
  for (int sig : {SIGQUIT, SIGABRT, SIGILL}) {
    TmuxSession t(driver);
    ASSERT_TRUE(t.wait_for(ready)) << t.capture();
    ASSERT_TRUE(t.signal_program(sig));
    EXPECT_EQ(t.wait_exit(), 128 + sig) << "signal " << sig;
    EXPECT_EQ(t.query("#{alternate_on} #{cursor_flag}"), "0 1") << "signal " << sig;
    EXPECT_FALSE(contains(t.capture(), ready)) << "signal " << sig << "\n" << t.capture();
  }
}

TEST(ToolkitOnTerminal, ResizedTerminalShowsWhatFitsAndIsRedrawnWhole) {
  REQUIRE_TMUX();
  TmuxSession t(driver);
  ASSERT_TRUE(t.wait_for(ready)) << t.capture();
  t.resize(60, 20);
  ASSERT_TRUE(wait_query(t, "#{pane_width}x#{pane_height}", "60x20"));
  t.send_keys({"F3"});
  ASSERT_TRUE(t.wait_for("0,61")) << t.capture();
  EXPECT_EQ(t.text_at(3, 1, 3), "\u2502\u250C\u2500");
  EXPECT_EQ(t.lines().size(), 20u);

  t.resize(80, 25);
  EXPECT_TRUE(t.wait_for([&](const std::string&) { return t.text_at(24, 78, 3) == "\u2500\u2518\u2502"; }))
      << t.capture();
  EXPECT_EQ(t.text_at(3, 79, 2), "\u2510\u2502");
  ASSERT_TRUE(t.signal_program(SIGTERM));
  EXPECT_EQ(t.wait_exit(), 128 + SIGTERM);
  EXPECT_EQ(t.sanitizer_reports(), "");
}

TEST(ToolkitOnTerminal, TooSmallTerminalWaitsToGrowOrGivesUpOnEsc) {
  REQUIRE_TMUX();
  {
    TmuxSession t(driver, {}, {}, 80, 24);
    ASSERT_TRUE(t.wait_for("80x24 found, 80x25 needed")) << t.capture();
    t.resize(80, 25);
    ASSERT_TRUE(t.wait_for(ready)) << t.capture();
    EXPECT_EQ(t.text_at(1, 1, 5), "     ") << "request line gone\n" << t.capture();
    ASSERT_TRUE(t.signal_program(SIGTERM));
    EXPECT_EQ(t.wait_exit(), 128 + SIGTERM);
    EXPECT_EQ(t.sanitizer_reports(), "");
  }
  {
    TmuxSession t(driver, {}, {}, 70, 30);
    ASSERT_TRUE(t.wait_for("70x30 found")) << t.capture();
    t.send_keys({"Escape"});
    EXPECT_EQ(t.wait_exit(), 255);
    EXPECT_TRUE(t.wait_for("No graphics mode available or 256k Memory required")) << t.capture();
    EXPECT_TRUE(shows_line(t, "terminal too small: 70x30 found, 80x25 needed")) << t.capture();
    EXPECT_EQ(t.query("#{alternate_on} #{cursor_flag}"), "0 1");
    EXPECT_EQ(t.sanitizer_reports(), "");
  }
}

TEST(ToolkitOnTerminal, RefusesWithoutTerminalOrColourAndFallsBackWithoutUtf8) {
  REQUIRE_TMUX();
  struct Case {
    const char* name;
    std::string command;
    std::string reason;
  };
  const Case refusals[] = {
      {"stdin not a terminal", driver + " </dev/null", "not a terminal"},
      {"terminal without colour", "env TERM=vt100 " + driver, "no colour"},
      {"unknown terminal type", "env TERM=no-such-terminal " + driver,
       "not a terminal (TERM is not set or not known)"},
  };
  for (const Case& c : refusals) {
    TmuxSession t(c.command);
    EXPECT_EQ(t.wait_exit(), 255) << c.name << "\n" << t.capture();
    EXPECT_TRUE(shows_line(t, c.reason)) << c.name << "\n" << t.capture();
    EXPECT_EQ(t.sanitizer_reports(), "") << c.name;
  }

  // Not UTF-8: frames in ASCII, the layout unchanged.
  TmuxSession ascii("env LC_ALL=C " + driver);
  ASSERT_TRUE(ascii.wait_for(ready)) << ascii.capture();
  EXPECT_EQ(ascii.text_at(3, 1, 4), "|+--");
  EXPECT_EQ(ascii.text_at(24, 78, 3), "-+|");
  // Eight colours: bright foregrounds bold, bright backgrounds dark, no 256-colour brown.
  TmuxSession eight("env TERM=xterm " + driver);
  ASSERT_TRUE(eight.wait_for(ready)) << eight.capture();
  std::string escaped = eight.capture_with_escapes();
  EXPECT_TRUE(contains(escaped, "\033[33m\033[40mBROWN")) << escaped;
  EXPECT_TRUE(contains(escaped, "\033[41mBRIGHT")) << escaped;
  EXPECT_TRUE(contains(escaped, "\033[1m")) << escaped;
  EXPECT_FALSE(contains(escaped, "\033[101m")) << escaped;
  for (TmuxSession* t : {&ascii, &eight}) {
    ASSERT_TRUE(t->signal_program(SIGTERM));
    EXPECT_EQ(t->wait_exit(), 128 + SIGTERM);
    EXPECT_EQ(t->sanitizer_reports(), "");
  }
}

}  // namespace
}  // namespace vlm::test
