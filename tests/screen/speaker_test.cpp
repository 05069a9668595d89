/*
 * Checks the speed values chosen by class, the pause timed from them and the beeps passed to the
 * platform, using a simulated clock. The values live in the global machine_speed, which
 * set_machine_speed fills and pause and the callers of beep read.
 */
#include "screen/speaker.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/test_machine.h"

namespace vlm {
namespace {

using test::TestMachine;

// Notes each length as it arrives, then forwards to the base class so that its beep count still
// rises.
struct ListeningPlatform : MemoryPlatform {
  std::vector<int> lengths;
  void beep(int length) override {
    lengths.push_back(length);
    MemoryPlatform::beep(length);
  }
};

TEST(Speaker, HostIsTheFastestClass) {
  EXPECT_EQ(cpu_class(), 3);
}

TEST(Speaker, SpeedTableByClass) {
  struct Case {
    int cls;
    std::uint32_t pause_count;
    std::uint16_t beep_length;
  };
  const Case cases[] = {{1, 250000, 400}, {2, 700000, 800}, {3, 3000000, 800}};
  for (const Case& c : cases) {
    TestMachine t;
    machine_speed = MachineSpeed{};
    set_machine_speed(c.cls);
    EXPECT_EQ(machine_speed.pause_count, c.pause_count) << c.cls;
    EXPECT_EQ(machine_speed.beep_length, c.beep_length) << c.cls;
  }
  TestMachine t;
  set_machine_speed(0);
  EXPECT_EQ(machine_speed.pause_count, 3000000u) << "class 0 gets no values";
}

TEST(Speaker, PauseIsTimedByTheCount) {
  struct Case {
    std::uint32_t pause_count;
    std::int64_t ms;
  };
  // The milliseconds are the count divided by 2000, rounded down: 700000 gives 350 and 1 gives 0.
  const Case cases[] = {{3000000, 1500}, {700000, 350}, {250000, 125}, {0, 0}, {1, 0}};
  for (const Case& c : cases) {
    TestMachine t;
    machine_speed.pause_count = c.pause_count;
    const int flushes = t.m.flushes;
    pause();
    EXPECT_EQ(t.m.slept_ms, c.ms) << c.pause_count;
    EXPECT_EQ(t.m.monotonic_ms(), c.ms);
    if (c.ms == 0) {
      EXPECT_EQ(t.m.flushes, flushes) << "an empty pause returns at once";
    }
  }
}

TEST(Speaker, BeepsAreCountedAndZeroLengthCountsAsOne) {
  TestMachine t;
  ListeningPlatform p;
  set_platform(&p);
  beep(0);
  beep(1);
  beep(machine_speed.beep_length);
  EXPECT_EQ(p.beeps, 3);
  EXPECT_EQ(p.lengths, (std::vector<int>{1, 1, 800}));
  EXPECT_EQ(t.m.beeps, 0);
  // p is destroyed before t, so the global platform pointer must leave it first.
  set_platform(&t.m);
}

}  // namespace
}  // namespace vlm
