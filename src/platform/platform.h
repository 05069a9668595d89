#pragma once
// The one interface between velmora and the machine: display cells, keyboard,
// speaker, clocks, processes and environment. Files and directory search are
// in the dos/ subsystem. Two backends implement it: the terminal (terminal_platform.h)
// and an in-memory machine for tests (testkit/memory_platform.h).
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/pc_keys.h"

namespace vlm {

constexpr int screen_rows = 25;
constexpr int screen_cols = 80;
constexpr int screen_cells = screen_rows * screen_cols;

// The colour text buffer: cell r*80+c holds character (low byte) and attribute (high byte).
using CellBuffer = std::array<std::uint16_t, screen_cells>;

enum class Adapter { none, mda, cga, ega, mcga, vga };

struct AdapterInfo {
  Adapter adapter = Adapter::none;
  int memory_kb = 0;
  std::string missing;  // when unusable: one line saying what is missing
};

struct CalendarTime {
  int year = 1995;  // full year
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Thrown from a wait or from poll() after SIGTERM, SIGHUP or SIGINT, so that
// open files are closed on the way out; the entry point restores the terminal.
struct Terminated {
  int signal_number;
};

// Cursor shape reported at start-up (a terminal cannot tell its real shape).
constexpr std::uint16_t normal_cursor_shape = 0x0607;
constexpr std::uint16_t hidden_cursor_shape = 0x2020;

class Platform {
 public:
  virtual ~Platform() = default;
  Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // ---- display
  // Adapter kind and video memory. The terminal backend may wait here for a
  // terminal that is too small to grow (Esc gives up).
  virtual AdapterInfo query_adapter() = 0;
  // Switch to 80x25 colour text mode (take over the terminal).
  virtual void set_text_mode() = 0;
  // Give the display back as it was at start-up. Safe to call more than once.
  virtual void restore_mode() = 0;
  // The colour text buffer. Writes show at the next flush.
  CellBuffer& cells() { return cells_; }
  const CellBuffer& cells() const { return cells_; }
  // Hardware cursor of page 0, 0-based.
  virtual void set_cursor_position(int row, int col) = 0;
  virtual std::uint16_t cursor_shape() = 0;
  virtual void set_cursor_shape(std::uint16_t shape) = 0;
  // true: attribute bit 7 blinks; false: it selects a bright background.
  virtual void set_blink_mode(bool blink) = 0;
  // Bring the visible screen up to date (changed cells only).
  virtual void flush() = 0;

  // ---- keyboard (both flush the display first)
  virtual bool key_waiting() = 0;
  virtual Key read_key() = 0;  // waits for a key

  // ---- speaker and clocks
  // Sounds once the screen shows what was drawn before it: at once, or with
  // the next flush when one came just now.
  virtual void beep(int length) = 0;
  virtual void sleep_ms(int ms) = 0;  // flushes first
  virtual std::int64_t monotonic_ms() = 0;
  virtual CalendarTime local_time() = 0;

  // ---- long work: call once per entry or directory. Raises Terminated after
  // a termination signal and flushes the display at a capped rate.
  virtual void poll() = 0;

  // ---- processes and environment
  // Runs a command line through /bin/sh -c with the terminal handed over;
  // the screen is redrawn whole afterwards. Returns the exit status.
  virtual int run_command(const std::string& command_line) = 0;
  virtual std::optional<std::string> get_env(const std::string& name) = 0;
  virtual std::string current_directory() = 0;
  virtual void write_stdout(const std::string& text) = 0;

 protected:
  CellBuffer cells_{};
};

// The platform in use for the process; set once by the entry point or a test.
Platform& platform();
void set_platform(Platform* p);

// Drawing that the screen layer holds back until it can matter (the message
// panel redraws all its rows for every line added, and long work adds many
// lines between two flushes). It covers cells first..last (cell numbers) and
// runs once: before the cells are shown, read back, saved or waited over,
// and before anything is written over the cells it covers.
void hold_drawing(void (*draw)(), int first_cell, int last_cell);
// Runs the held drawing now, if there is one.
void draw_held();
// Runs it first when cells first..last overlap what it covers.
void before_writing(long first_cell, long last_cell);

}  // namespace vlm
