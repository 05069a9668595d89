#pragma once
// The command line: velmora with arguments, on the command-line platform.
#include <span>
#include <string>

#include "shell/command_host.h"

namespace vlm::cli {

// Exit statuses besides 0 and the signal statuses (128 + N).
inline constexpr int status_skipped = 1;
inline constexpr int status_failed = 2;
inline constexpr int status_usage = 64;

// `args` without the program name; not empty. Returns the exit status.
int run_command_line(Host& host, std::span<const std::string> args);

}  // namespace vlm::cli
