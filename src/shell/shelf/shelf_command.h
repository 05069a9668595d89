#pragma once
// `velmora shelf`: a job on each disc, several at once, each in a process
// of its own, with its options decided from the disc's own files.
#include "shell/command_host.h"
#include "shell/command/command_line.h"

namespace vlm::cli {

// Returns the worst exit status of the discs.
int run_shelf_command(Host& host, const ShelfRequest& request);

}  // namespace vlm::cli
