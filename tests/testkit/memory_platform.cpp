/*
 * Plays the screen, keyboard and command runner for a test. Keys come from a queue filled
 * beforehand, commands are recorded without being run, and the screen is read back from the cell
 * grid. The key and command calls flush first, so drawing is up to date whenever the program would
 * wait or hand over the screen.
 */
#include "testkit/memory_platform.h"

#include "platform/cp437.h"

namespace vlm {

MemoryPlatform::MemoryPlatform() = default;

void MemoryPlatform::type(std::string_view text) {
  // Unsigned, so bytes above 127 keep their code. Each byte becomes one key, even within a UTF-8
  // sequence.
  for (unsigned char c : text) {
    switch (c) {
      case 13: push_key(keys::enter); break;
      case 27: push_key(keys::esc); break;
      case 8: push_key(keys::backspace); break;
      case 9: push_key(keys::tab); break;
      default: push_key(Key{c, 0}); break;
    }
  }
}

// A test reads the screen as a flush would show it: held drawing is done
// first (through the installed platform, which is this one).
std::uint8_t MemoryPlatform::ch(int row, int col) const {
  draw_held();
  // A cell keeps its character in the low byte and its attribute in the high one: 0x1F41 is 'A'
  // with attribute 0x1F.
  return static_cast<std::uint8_t>(cells_[(row - 1) * screen_cols + (col - 1)] & 0xFF);
}

std::uint8_t MemoryPlatform::attr(int row, int col) const {
  draw_held();
  return static_cast<std::uint8_t>(cells_[(row - 1) * screen_cols + (col - 1)] >> 8);
}

std::string MemoryPlatform::text(int row, int col, int len) const {
  draw_held();
  std::string s;
  for (int i = 0; i < len; ++i) {
    // A long read runs on into the next row and stops at the end of the grid, so the result can be
    // shorter than len.
    int index = (row - 1) * screen_cols + (col - 1) + i;
    if (index >= screen_cells) break;
    s += static_cast<char>(cells_[index] & 0xFF);
  }
  return s;
}

std::string MemoryPlatform::dump() const {
  draw_held();
  std::string out;
  for (int r = 0; r < screen_rows; ++r) {
    for (int c = 0; c < screen_cols; ++c) {
      out += cp437::to_utf8(static_cast<std::uint8_t>(cells_[r * screen_cols + c] & 0xFF));
    }
    out += '\n';
  }
  return out;
}

bool MemoryPlatform::key_waiting() {
  flush();
  return !keys_.empty();
}

Key MemoryPlatform::read_key() {
  flush();
  // Polling comes before the queue is looked at, so a pending signal wins over an exhausted script
  // and uses up no key.
  poll();
  if (keys_.empty()) throw KeyScriptExhausted();
  Key k = keys_.front();
  keys_.pop_front();
  return k;
}

void MemoryPlatform::poll() {
  if (pending_signal != 0) {
    int s = pending_signal;
    // Cleared before the throw, so one signal is raised once and a poll during clean-up does not
    // raise it again.
    pending_signal = 0;
    throw Terminated{s};
  }
}

int MemoryPlatform::run_command(const std::string& command_line) {
  flush();
  commands.push_back(command_line);
  return command_status;
}

std::optional<std::string> MemoryPlatform::get_env(const std::string& name) {
  auto it = environment.find(name);
  if (it == environment.end()) return std::nullopt;
  return it->second;
}

}  // namespace vlm
