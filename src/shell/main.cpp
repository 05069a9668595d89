// velmora: the full-screen program on a real terminal without arguments, the
// command line with them.
#include <string>
#include <vector>

#include "platform/command_platform.h"
#include "platform/platform.h"
#include "platform/terminal/terminal_platform.h"
#include "shell/command/command_main.h"
#include "shell/menu/shell.h"

namespace {

int full_screen() {
  vlm::TerminalPlatform terminal;
  vlm::set_platform(&terminal);
  int status = 0;
  try {
    status = vlm::run_program();
  } catch (const vlm::Terminated& t) {
    // Signal 15 gives 143. Catching it here lets the terminal be restored below before the program
    // ends.
    status = 128 + t.signal_number;
  }
  terminal.restore_mode();
  // The platform is a local object, so the global pointer is cleared before it is destroyed.
  vlm::set_platform(nullptr);
  // run_program() returns -1 for a refused start, which the mask turns into 255.
  return status & 0xFF;
}

int command_line(std::vector<std::string> args) {
  vlm::CommandPlatform platform;
  vlm::set_platform(&platform);
  vlm::cli::PlatformHost host(platform);
  const int status = vlm::cli::run_command_line(host, args);
  vlm::set_platform(nullptr);
  return status & 0xFF;
}

}  // namespace

int main(int argc, char** argv) {
  // Also covers an argc of 0, where argv + 1 would lie past the end.
  if (argc <= 1) return full_screen();
  return command_line(std::vector<std::string>(argv + 1, argv + argc));
}
