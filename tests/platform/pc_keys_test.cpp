#include "platform/pc_keys.h"

#include <gtest/gtest.h>

#include <utility>

namespace vlm {
namespace {

TEST(KeyCode, CharacterWinsOverScan) {
  EXPECT_EQ(key_code(keys::enter), 13);
  EXPECT_EQ(key_code(keys::f10), 68);
  EXPECT_EQ(key_code(keys::down), 80);
  EXPECT_EQ(key_code(Key{'P', 25}), 80);
  EXPECT_EQ(key_code(Key{0, 0}), 0);
}

// The values the menus and setup screens act on, as the PC gives them.
TEST(KeyCode, NamedValuesAreThePcNumbers) {
  const std::pair<KeyCode, int> cases[] = {
      {key_backspace, 8}, {key_enter, 13}, {key_esc, 27}, {key_alt_s, 31}, {key_f10, 68},
      {key_up, 72},       {key_left, 75},  {key_right, 77}, {key_down, 80},
  };
  for (auto [named, number] : cases) EXPECT_EQ(named, number);
}

}  // namespace
}  // namespace vlm
