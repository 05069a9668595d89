#pragma once
// Start-up, main menu loop and exit, on the platform installed by the caller.

namespace vlm {

// Runs the whole program; returns the process exit status.
int run_program();

}  // namespace vlm
