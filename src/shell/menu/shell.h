#pragma once
// Start-up, main menu loop and exit, on the platform installed by the caller.
#include <cstdint>

namespace vlm {

// 0, or the key value (key_left, key_right) that closed the last pull-down;
// the menu bar then moves one item that way at once.
extern std::int16_t pending_move;

// Runs the whole program; returns the process exit status.
int run_program();

}  // namespace vlm
