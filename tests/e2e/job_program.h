#pragma once
// The pieces of an end-to-end job shared by the tests of the screens and of
// the command line: a fixture disc and home, the log with its times masked,
// and the real program driven by keys in tmux.
#include <sys/stat.h>

#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "support/test_machine.h"
#include "support/tmux_session.h"

namespace vlm::test {

inline std::string slot(const std::string& text) {
  std::string s = text;
  s.resize(31, '\0');
  return s;
}

// Fixture disc in the forms sysops meet, and alternate descriptions for CD2.
inline void write_fixture(const TempDir& home) {
  home.write("vlmdirs.ini", slot(".") + slot("D:") + slot(".") + slot(".") + slot("./edstub") +
                                slot("FILES.BBS") + std::string(206, '\0'));
  home.write("edstub", "#!/bin/sh\nprintf '%s\\n' \"$@\" > edargs.txt\n");
  ::chmod((home.path / "edstub").c_str(), 0755);

  home.write("drives/D/FILES.BBS", "ROOT.ZIP  1  never listed\r\n");
  home.write("drives/D/GAMES/FILES.BBS",
             "ASTEROID.ZIP  2048  Asteroid shooter\r\n"
             "CHESS.ZIP     4096  Chess game\r\n"
             "                    with openings\r\n"
             "PACMAN.ZIP  1024  Maze game\r\n"
             "MISSING.ZIP  10  Not on the disc\r\n");
  home.write("drives/D/GAMES/ASTEROID.ZIP", "asteroids");
  home.write("drives/D/GAMES/CHESS.ZIP", "chess");
  home.write("drives/D/GAMES/pacman.zip", "pac");
  home.write("drives/D/GAMES/ARCADE/FILES.BBS", "PINBALL.ZIP  3000  12-31-95  Pinball\r\n");
  home.write("drives/D/GAMES/ARCADE/PINBALL.ZIP", "pinball");
  home.write("drives/D/TEXTS/MANUALS/FILES.BBS", "GUIDE.TXT  900  Sysop guide\r\n");
  home.write("drives/D/TEXTS/MANUALS/GUIDE.TXT", "sysop guide");

  home.write("ALT/xxx1.yyy", "ASTEROID.ZIP  1  Alternate text\r\n");
  home.write("ALT/xxx2.yyy", "PINBALL.ZIP  1  Other pinball\r\n");
}

// The date and the times of a log, which differ from run to run, become "#".
inline std::string mask_log(std::string log) {
  for (const std::string label : {"Date             : ", "Start conversion : ", "Stop conversion  : "}) {
    for (std::size_t at = log.find(label); at != std::string::npos; at = log.find(label, at + 1)) {
      const std::size_t value = at + label.size();
      if (value + 8 > log.size()) continue;
      const std::string v = log.substr(value, 8);
      bool shaped = true;
      for (std::size_t i = 0; i < 8; ++i) {
        const bool separator = i == 2 || i == 5;
        if (separator ? (v[i] != '/' && v[i] != ':') : !std::isdigit(static_cast<unsigned char>(v[i]))) {
          shaped = false;
        }
      }
      if (shaped) log.replace(value, 8, "#");
    }
  }
  return log;
}

// The real program in tmux on a home, driven by keys.
struct Program {
  TmuxSession t;
  explicit Program(const TempDir& home)
      : t(VELMORA_BINARY, {{"VELMORA", home.path.string()}}, home.path) {}

  bool main_screen() { return t.wait_for("V E R S I O N"); }
  // Opens entry `item` of the Conversion pull-down from the main screen.
  bool open_conversion(int item, std::string_view title) {
    t.send_keys({"Enter"});
    if (!t.wait_for("View Logfile")) return false;
    for (int i = 0; i < item; ++i) t.send_keys({"Down"});
    t.send_keys({"Enter"});
    return t.wait_for(title);
  }
  // From a working screen's menu with the highlight on its first entry.
  bool quit(int entries_down) {
    for (int i = 0; i < entries_down; ++i) t.send_keys({"Down"});
    t.send_keys({"Enter"});
    return main_screen();
  }
  // From the main screen through the Exit menu; the exit status.
  std::optional<int> return_to_dos() {
    t.send_keys({"Right", "Right", "Enter"});
    if (!t.wait_for("Return to DOS")) return std::nullopt;
    t.send_keys({"Enter"});
    return t.wait_exit();
  }
  bool scan(const std::string& name) {
    if (!open_conversion(0, "D I R E C T O R Y  S C A N N E R")) return false;
    t.send_text(name);
    t.send_keys({"Enter"});
    if (!t.wait_for("Start Dir-Scan")) return false;
    t.send_keys({"Enter"});
    if (!t.wait_for("Scanning successful finished")) return false;
    return quit(3);
  }
};

}  // namespace vlm::test
