// A small program on the real terminal for end-to-end tests of the terminal
// platform and the screen toolkit: a frame with a title, a box, a colour
// sample, a line showing the last keys read, a pull-down menu, a text
// field, a beep, a command run with the terminal handed over, a long
// piece of work and (F12) the reading pause. Exits 0 from the menu's
// "Quit", 255 when the display is refused, 128 + n after termination signal
// n. With TOOLKIT_DRIVER_PID_FILE set it writes its process id there (for
// tests that start it through a shell).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/terminal/terminal_platform.h"
#include "screen/color_scheme.h"
#include "screen/editors.h"
#include "screen/frames.h"
#include "screen/menus.h"
#include "screen/primitives.h"
#include "screen/speaker.h"

namespace {

using namespace vlm;

constexpr std::string_view menu_items[] = {"Enter name", "Blink mode", "Beep", "Run command", "Long work", "Quit"};

// Window rows (inside the box of screen rows 3 to 24).
constexpr int row_hint = 3;
constexpr int row_sample = 5;
constexpr int row_keys = 7;
constexpr int row_name = 9;
constexpr int row_status = 11;

void draw_main(const std::string& key_history, const std::string& name, const std::string& status) {
  set_window(1, 1, 25, 80);
  draw_screen_frame("T O O L K I T   D R I V E R");
  set_window(3, 2, 24, 79);
  set_back(color_scheme.window_back);
  clear_window();
  set_fore(color_scheme.header_fore);
  draw_box(1, 1, 20, 76);
  set_fore(color_scheme.window_fore);
  goto_rc(row_hint, 3);
  put_text("Enter opens the menu");
  goto_rc(row_sample, 3);
  set_fore(6);
  set_back(0);
  put_text("BROWN");
  // Bit 7 set: the same cells show a bright background or blink, by mode.
  screen.attribute = 0xCF00;
  put_text("BRIGHT");
  set_fore(color_scheme.window_fore);
  set_back(color_scheme.window_back);
  goto_rc(row_keys, 3);
  put_text("Keys:" + key_history);
  goto_rc(row_name, 3);
  put_text("Name: " + name);
  goto_rc(row_status, 3);
  put_text(status);
}

int run() {
  if (check_video() != 0) {
    platform().write_stdout("\aNo graphics mode available or 256k Memory required\r\n\r\n" +
                            video_refusal() + "\r\n");
    return 255;
  }
  set_machine_speed(cpu_class());
  set_blink(0);
  saved_cursor_shape = set_cursor_shape(hidden_cursor_shape);
  std::string history;
  std::string name;
  std::string status;
  for (;;) {
    draw_main(history, name, status);
    Key k = wait_key();
    history += ' ';
    history += std::to_string(k.ch);
    history += ',';
    history += std::to_string(k.scan);
    if (history.size() > 66) history.erase(0, history.size() - 66);
    if (k == Key{0, 134}) {
      // F12: the reading pause of a message, with the key already shown.
      draw_main(history, name, status);
      vlm::pause();
      continue;
    }
    if (k.ch != 13) continue;
    set_fore(color_scheme.menu_fore);
    set_back(color_scheme.menu_back);
    int choice = pull_down(2, 30, menu_items, 1, 1);
    if (choice == 0) {
      set_fore(color_scheme.menu_sel_fore);
      set_back(color_scheme.menu_sel_back);
      goto_rc(row_name, 9);
      put_text("        ");
      std::string typed;
      if (edit_string(row_name, 9, typed, 8) > 0) name = typed;
    } else if (choice == 1) {
      set_blink(screen.blink_enabled ? 0 : 1);
    } else if (choice == 2) {
      beep(1);
    } else if (choice == 3) {
      const char* command = std::getenv("TOOLKIT_DRIVER_COMMAND");
      status = "Status: " + std::to_string(platform().run_command(command != nullptr ? command : "true"));
    } else if (choice == 4) {
      // Twenty seconds of work without a wait: only poll() shows progress
      // and notices a termination signal.
      std::int64_t end = platform().monotonic_ms() + 20000;
      for (long step = 0; platform().monotonic_ms() < end; ++step) {
        goto_rc(row_status, 3);
        put_text("Work: " + std::to_string(step));
        platform().poll();
      }
    } else if (choice == 5) {
      break;
    }
  }
  platform().restore_mode();
  set_cursor_shape(saved_cursor_shape);
  return 0;
}

}  // namespace

int main() {
  if (const char* pid_file = std::getenv("TOOLKIT_DRIVER_PID_FILE")) {
    std::ofstream(pid_file) << ::getpid() << "\n";
  }
  vlm::TerminalPlatform terminal;
  vlm::set_platform(&terminal);
  int status = 0;
  try {
    status = run();
  } catch (const vlm::Terminated& t) {
    status = 128 + t.signal_number;
  }
  terminal.restore_mode();
  vlm::set_platform(nullptr);
  return status;
}
