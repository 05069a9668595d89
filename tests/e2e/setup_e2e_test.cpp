// The setup screens in the real program: values typed on a real terminal,
// saved with Alt+S, and still in force after a restart.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/test_machine.h"
#include "support/tmux_session.h"

namespace vlm::test {
namespace {

// Types settings into the two setup screens of the real program, saves them, and checks the
// screen, the bytes of the settings file and a second start. Each test runs one Program in an
// inner block and a new one on the same home after it, so what the second shows can have come only
// from disk. The two constants are the terminal sequences for a bright blue and a plain blue
// background, searched for in a capture that keeps its escapes.
const std::string bright_blue_back = "\033[104m";
const std::string blue_back = "\033[44m";

struct Program {
  TmuxSession t;
  explicit Program(const TempDir& home)
      : t(VELMORA_BINARY, {{"VELMORA", home.path.string()}}, home.path) {}

  bool main_screen() { return t.wait_for("V E R S I O N"); }
  // From the main screen with " Conversion " selected.
  bool open_setup(int item, const std::string& title) {
    t.send_keys({"Right", "Enter"});
    if (!t.wait_for("Directories")) return false;
    if (item == 1) t.send_keys({"Down"});
    t.send_keys({"Enter"});
    return t.wait_for(title);
  }
  // From the main screen, `rights` bar items left of " Exit ".
  std::optional<int> quit(int rights = 1) {
    // The bar keeps its selection: after a setup screen one Right reaches Exit, but a program just
    // started still has Conversion selected and needs two.
    for (int i = 0; i < rights; ++i) t.send_keys({"Right"});
    t.send_keys({"Enter"});
    if (!t.wait_for("Return to DOS")) return std::nullopt;
    t.send_keys({"Enter"});
    return t.wait_exit();
  }
};

TEST(SetupEndToEnd, DirectorySettingsSurviveARestart) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
  TempDir home;
  {
    Program p(home);
    ASSERT_TRUE(p.main_screen()) << p.t.capture();
    ASSERT_TRUE(p.open_setup(0, "D i r e c t o r y  S e t u p")) << p.t.capture();
    p.t.send_keys({"Down", "Down", "Down", "Enter"});
    p.t.send_text("d:");
    p.t.send_keys({"Enter", "Down", "Enter"});
    p.t.send_text("edstub");
    p.t.send_keys({"Enter"});
    // The editor is typed last, so once it shows, the drive on row 12 can be checked without a
    // wait of its own.
    ASSERT_TRUE(p.t.wait_for([&](const std::string&) { return p.t.text_at(14, 41, 6) == "edstub"; }))
        << p.t.capture();
    EXPECT_EQ(p.t.text_at(12, 41, 3), "D: ") << p.t.capture();
    p.t.send_keys({"M-s"});
    ASSERT_TRUE(p.main_screen()) << p.t.capture();
    EXPECT_EQ(p.quit(), 0) << p.t.capture();
    EXPECT_EQ(p.t.sanitizer_reports(), "");
  }
  const std::string dirs = home.read("vlmdirs.ini");
  ASSERT_EQ(dirs.size(), 392u);
  // The drive was typed as d: and is stored in upper case, in the slot at 31. The explicit length
  // keeps the zero in the expected string, which would otherwise end before it.
  EXPECT_EQ(dirs.substr(31, 3), std::string("D:\0", 3));
  EXPECT_EQ(dirs.substr(124, 7), std::string("edstub\0", 7));
  EXPECT_FALSE(home.exists("vlmdirs.ini.tmp"));

  Program p(home);
  ASSERT_TRUE(p.main_screen()) << p.t.capture();
  ASSERT_TRUE(p.open_setup(0, "D i r e c t o r y  S e t u p")) << p.t.capture();
  EXPECT_EQ(p.t.text_at(12, 41, 3), "D: ") << p.t.capture();
  EXPECT_EQ(p.t.text_at(14, 41, 7), "edstub ") << p.t.capture();
  p.t.send_keys({"Escape"});
  ASSERT_TRUE(p.main_screen()) << p.t.capture();
  EXPECT_EQ(p.quit(), 0) << p.t.capture();
  EXPECT_EQ(p.t.sanitizer_reports(), "");
}

TEST(SetupEndToEnd, ColourChangeAndBlinkModeShowOnTheMainScreen) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
  TempDir home;
  {
    Program p(home);
    ASSERT_TRUE(p.main_screen()) << p.t.capture();
    // Plain blue must be there at first, or its absence after the change would prove nothing.
    EXPECT_NE(p.t.capture_with_escapes().find(blue_back), std::string::npos);
    ASSERT_TRUE(p.open_setup(1, "C o l o r  S e t u p")) << p.t.capture();
    // Working-area background 9 (light blue), then blink mode 0.
    p.t.send_keys({"Down", "Down", "Down", "Right", "Enter"});
    p.t.send_text("9");
    p.t.send_keys({"Enter", "Left"});
    for (int i = 0; i < 7; ++i) p.t.send_keys({"Down"});
    p.t.send_keys({"Enter"});
    p.t.send_text("0");
    p.t.send_keys({"Enter"});
    ASSERT_TRUE(p.t.wait_for([&](const std::string&) { return p.t.text_at(16, 37, 2) == "0 "; }))
        << p.t.capture();
    EXPECT_EQ(p.t.text_at(9, 50, 2), "9 ") << p.t.capture();
    p.t.send_keys({"M-s"});
    ASSERT_TRUE(p.main_screen()) << p.t.capture();
    // Bright backgrounds now: background 9 shows as light blue, not folded to blue.
    ASSERT_TRUE(p.t.wait_for([&](const std::string&) {
      return p.t.capture_with_escapes().find(bright_blue_back) != std::string::npos;
    })) << p.t.capture_with_escapes();
    EXPECT_EQ(p.t.capture_with_escapes().find(blue_back), std::string::npos);
    EXPECT_EQ(p.quit(), 0) << p.t.capture();
    EXPECT_EQ(p.t.sanitizer_reports(), "");
  }
  const std::string colours = home.read("vlmcolor.ini");
  ASSERT_EQ(colours.size(), 56u);
  // The values are stored in two bytes, low byte first: background 9 at offset 28 is 09 00, and
  // blink mode 0 at offset 52 is 00 00.
  EXPECT_EQ(colours.substr(28, 2), std::string("\x09\0", 2));
  EXPECT_EQ(colours.substr(52, 2), std::string("\0\0", 2));

  // The saved blink mode is applied at start-up.
  Program p(home);
  ASSERT_TRUE(p.main_screen()) << p.t.capture();
  EXPECT_NE(p.t.capture_with_escapes().find(bright_blue_back), std::string::npos)
      << p.t.capture_with_escapes();
  EXPECT_EQ(p.t.capture_with_escapes().find(blue_back), std::string::npos);
  // No setup screen was opened in this run, so Exit is two items to the right.
  EXPECT_EQ(p.quit(2), 0) << p.t.capture();
  EXPECT_EQ(p.t.sanitizer_reports(), "");
}

}  // namespace
}  // namespace vlm::test
