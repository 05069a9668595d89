#pragma once
// A memory machine with a home directory whose drive D: is a folder of the
// home, so a test builds the disc with home.write("drives/D/...").
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dos/paths.h"
#include "screen/primitives.h"
#include "settings/app_state.h"
#include "settings/dir_settings.h"
#include "support/test_machine.h"
#include "testkit/memory_platform.h"

namespace vlm::test {

// Records the message line whenever the program pauses, so an error that is
// erased after its pause can still be checked; runs a hook at every poll.
class RecordingPlatform : public MemoryPlatform {
 public:
  struct Held {
    std::string text;      // screen row 23 from column 14, 62 cells
    std::uint8_t attr = 0;  // attribute of its first cell
  };
  std::vector<Held> held;
  int polls = 0;
  std::function<void(int)> on_poll;

  void sleep_ms(int ms) override {
    held.push_back({text(23, 14, 62), attr(23, 14)});
    MemoryPlatform::sleep_ms(ms);
  }
  void poll() override {
    ++polls;
    if (on_poll) on_poll(polls);
    MemoryPlatform::poll();
  }
};

// Attributes of the default colours in blink mode, as the program starts.
constexpr std::uint8_t window_attr = 0x1F;   // white on blue
constexpr std::uint8_t field_attr = 0x4F;    // white on red
constexpr std::uint8_t warning_attr = 0xCF;  // blinking white on red
constexpr std::uint8_t success_attr = 0xAF;  // blinking white on green

struct WorkingScreenTest : ::testing::Test {
  TestMachine machine;
  RecordingPlatform m;
  TempDir home;

  WorkingScreenTest() {
    set_platform(&m);
    set_blink(1);
    dos::set_home(home.path.string());
    home_path = home.path.string();
    set_slot(dir_settings.home_dir, ".");
    set_slot(dir_settings.script_dir, ".");
    set_slot(dir_settings.log_dir, ".");
    set_slot(dir_settings.cdrom_drive, "D:");
    std::filesystem::create_directories(home.path / "drives" / "D");
  }

  // Text and attribute at a position of the working window (rows 3-24,
  // columns 2-79 of the screen).
  std::string at(int row, int col, int len) const { return m.text(row + 2, col + 1, len); }
  std::uint8_t attr_at(int row, int col) const { return m.attr(row + 2, col + 1); }
  std::uint8_t ch_at(int row, int col) const { return m.ch(row + 2, col + 1); }

  // Pull-down menus remember their selection; this walks it to an item.
  struct Menu {
    int at = 0;
  };
  void pick(Menu& menu, int item) {
    for (; menu.at < item; ++menu.at) m.push_key(keys::down);
    for (; menu.at > item; --menu.at) m.push_key(keys::up);
    m.push_key(keys::enter);
  }
};

}  // namespace vlm::test
