#pragma once
// The shelf's parent: a job per disc in a process of its own, up to a given
// number at once; their summary lines in the order of the discs, the
// progress and the report once all have ended.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/worker_processes.h"
#include "shell/shelf/shelf_discs.h"
#include "shell/shelf/shelf_progress.h"

namespace vlm::shelf {

// One disc's job, run in its child process: tells the shelf what it does
// through `channel` (shelf_messages.h) and returns the job's exit status.
using DiscJob = std::function<int(std::size_t disc, ParentChannel& channel)>;

struct ShelfPlan {
  std::vector<Disc> discs;
  std::size_t width = 1;    // discs converted at once
  bool quiet = false;       // no progress on standard error
  std::string report_path;  // DOS path of the report file
};

// The exit status of a disc's child as the shelf counts it: a job's own
// statuses as they are, any other end (a crash) as failed.
int disc_status(int child_status);

// The summary line of a disc whose job told none (it crashed, or was never
// started): the shelf's fields with nothing counted or chosen.
std::string lost_summary(const std::string& cd, std::string_view outcome);

// Runs the plan and returns the worst status of its discs (a failed report
// counts as failed).
int run_shelf(const ShelfPlan& plan, const DiscJob& job, cli::Host& host);

}  // namespace vlm::shelf
