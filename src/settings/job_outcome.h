#pragma once
// How a job that writes working files ended, as its engine returns it.
namespace vlm {

enum class JobEnd {
  finished,  // everything was written
  failed,    // the job ran but a file could not be opened, read or written
  aborted,   // the operator (or the policy answering for one) stopped it
};

struct JobOutcome {
  JobEnd end = JobEnd::finished;
  bool skipped = false;  // a directory, entry or line was left out with a reason
};

}  // namespace vlm
