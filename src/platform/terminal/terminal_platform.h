#pragma once
// The platform on a real terminal (ncursesw), with the host's clocks and processes.
#include <memory>

#include "platform/platform.h"

namespace vlm {

class TerminalPlatform : public Platform {
 public:
  TerminalPlatform();
  ~TerminalPlatform() override;

  AdapterInfo query_adapter() override;
  void set_text_mode() override;
  void restore_mode() override;
  void set_cursor_position(int row, int col) override;
  std::uint16_t cursor_shape() override;
  void set_cursor_shape(std::uint16_t shape) override;
  void set_blink_mode(bool blink) override;
  void flush() override;
  bool key_waiting() override;
  Key read_key() override;
  void beep(int length) override;
  void sleep_ms(int ms) override;
  std::int64_t monotonic_ms() override;
  CalendarTime local_time() override;
  void poll() override;
  int run_command(const std::string& command_line) override;
  std::optional<std::string> get_env(const std::string& name) override;
  std::string current_directory() override;
  void write_stdout(const std::string& text) override;

 private:
  // After a command that failed: its words stay on the terminal until a key.
  void wait_for_a_key(int status);

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vlm
