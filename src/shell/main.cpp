// velmora: the program on a real terminal.
#include "platform/platform.h"
#include "platform/terminal_platform.h"
#include "shell/shell.h"

int main() {
  vlm::TerminalPlatform terminal;
  vlm::set_platform(&terminal);
  int status = 0;
  try {
    status = vlm::run_program();
  } catch (const vlm::Terminated& t) {
    status = 128 + t.signal_number;
  }
  terminal.restore_mode();
  vlm::set_platform(nullptr);
  return status & 0xFF;
}
