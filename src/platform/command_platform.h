#pragma once
// The platform of the command line: no terminal, no keyboard, no speaker.
// Screens drawn into it are never shown; it never waits. Standard output and
// standard error are written through it, and a failed write is remembered,
// since SIGPIPE is ignored and a closed pipe shows as a failed write.
#include <optional>
#include <string_view>

#include "platform/host_services.h"
#include "platform/platform.h"

namespace vlm {

class CommandPlatform : public Platform {
 public:
  // Takes SIGTERM, SIGHUP and SIGINT (poll() raises Terminated after one)
  // and ignores SIGPIPE, until destroyed.
  CommandPlatform();
  ~CommandPlatform() override;

  AdapterInfo query_adapter() override;
  void set_text_mode() override {}
  void restore_mode() override {}
  void set_cursor_position(int, int) override {}
  std::uint16_t cursor_shape() override { return normal_cursor_shape; }
  void set_cursor_shape(std::uint16_t) override {}
  void set_blink_mode(bool) override {}
  void flush() override {}
  bool key_waiting() override { return false; }
  // Nobody types here: every wait for a key is answered with Esc at once.
  Key read_key() override;
  void beep(int) override {}
  void sleep_ms(int) override {}
  std::int64_t monotonic_ms() override;
  CalendarTime local_time() override;
  void poll() override;
  int run_command(const std::string& command_line) override;
  std::optional<std::string> get_env(const std::string& name) override;
  std::string current_directory() override;
  // The program's own messages (a settings file that cannot be created) go
  // to standard error, each line as "velmora: <message>": standard output
  // carries only the summary lines.
  void write_stdout(const std::string& text) override;

  // false when the text could not be written whole.
  bool write_out(std::string_view text);
  bool write_err(std::string_view text);
  bool stdout_failed() const { return stdout_errno_ != 0; }
  // The errno of the first failed write to standard output, or 0.
  int stdout_errno() const { return stdout_errno_; }
  bool stderr_is_terminal() const;
  // The termination signal taken so far, or 0.
  int pending_signal() const;

 private:
  std::optional<host::TerminationSignals> termination_;
  int stdout_errno_ = 0;
};

}  // namespace vlm
