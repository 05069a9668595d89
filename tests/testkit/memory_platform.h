#pragma once
// In-memory machine for tests: a readable cell grid, a script of keys, a
// virtual clock, counted beeps and a record of the commands run.
#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vlm {

// Raised when a screen waits for a key after the script has run out, so a
// test fails at once instead of blocking.
struct KeyScriptExhausted : std::runtime_error {
  KeyScriptExhausted() : std::runtime_error("key script ran out") {}
};

class MemoryPlatform : public Platform {
 public:
  MemoryPlatform();

  // ---- set-up for a test
  AdapterInfo adapter{Adapter::vga, 256, ""};
  std::map<std::string, std::string> environment;
  std::string cwd = "/";
  CalendarTime clock_time{1995, 12, 30, 12, 0, 0};
  int command_status = 0;

  void push_key(Key k) { keys_.push_back(k); }
  void push_keys(const std::vector<Key>& ks) { keys_.insert(keys_.end(), ks.begin(), ks.end()); }
  // Characters typed as plain keys (scan code 0 except for Enter, Esc, Backspace).
  void type(std::string_view text);
  std::size_t keys_left() const { return keys_.size(); }

  // ---- what a test reads back
  int beeps = 0;
  std::int64_t slept_ms = 0;  // virtual time spent in sleep_ms
  std::vector<std::string> commands;
  std::string stdout_text;
  bool text_mode = false;
  bool mode_restored = false;
  bool blink = false;
  std::uint16_t shape = normal_cursor_shape;
  int cursor_row = 0, cursor_col = 0;
  int flushes = 0;
  int pending_signal = 0;  // set to a signal number to simulate SIGTERM etc.

  // Character and attribute of a cell, 1-based screen row and column.
  std::uint8_t ch(int row, int col) const;
  std::uint8_t attr(int row, int col) const;
  // The characters of `len` cells from (row, col), as bytes.
  std::string text(int row, int col, int len) const;
  // The whole grid as 25 lines of UTF-8 (code page 437 glyphs).
  std::string dump() const;

  // ---- Platform
  AdapterInfo query_adapter() override { return adapter; }
  void set_text_mode() override { text_mode = true; }
  void restore_mode() override { mode_restored = true; }
  void set_cursor_position(int row, int col) override { cursor_row = row; cursor_col = col; }
  std::uint16_t cursor_shape() override { return shape; }
  void set_cursor_shape(std::uint16_t s) override { shape = s; }
  void set_blink_mode(bool b) override { blink = b; }
  void flush() override {
    draw_held();
    ++flushes;
  }
  bool key_waiting() override;
  Key read_key() override;
  void beep(int) override {
    draw_held();
    ++beeps;
  }
  void sleep_ms(int ms) override {
    draw_held();
    slept_ms += ms;
    now_ += ms;
  }
  std::int64_t monotonic_ms() override { return now_; }
  CalendarTime local_time() override { return clock_time; }
  void poll() override;
  int run_command(const std::string& command_line) override;
  std::optional<std::string> get_env(const std::string& name) override;
  std::string current_directory() override { return cwd; }
  void write_stdout(const std::string& text) override { stdout_text += text; }

 private:
  std::deque<Key> keys_;
  std::int64_t now_ = 0;
};

}  // namespace vlm
