#pragma once
// The command line: velmora with arguments, on the command-line platform.
#include <span>
#include <string>

#include "shell/command_host.h"
#include "shell/exit_status.h"

namespace vlm::cli {

// `args` without the program name; not empty. Returns the exit status.
int run_command_line(Host& host, std::span<const std::string> args);

}  // namespace vlm::cli
