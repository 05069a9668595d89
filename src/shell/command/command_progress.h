#pragma once
// Progress of a command-line job on standard error: one line rewritten in
// place on a terminal, plain lines otherwise, nothing when quiet. Notes (a
// failure, a skipped file) are lines of their own.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shell/command_host.h"
#include "shell/status_line.h"

namespace vlm::cli {

struct Counts {
  int directories = 0;        // listed, rewritten or converted so far
  int directories_total = 0;  // of a conversion, from the directory file; 0 when not known
  int entries = 0;
  int skipped = 0;
};

class Progress {
 public:
  Progress(Host& host, std::string cd, bool quiet);

  Counts& counts() { return counts_; }
  bool quiet() const { return quiet_; }
  // The job's phase: "scan", "alternate", "convert".
  void phase(std::string_view name);
  // Shows the counts when enough time has passed since they were last shown.
  void tick();
  // A line about one thing; `always` shows it even when quiet (failures).
  void note(std::string_view text, bool always = false);
  // Notes are offered to `take` first, whole lines without line end; those
  // it takes do not go to standard error.
  void divert_notes(std::function<bool(std::string_view line)> take) { take_note_ = std::move(take); }
  // Shows the final counts and ends the progress line.
  void done();

 private:
  void show();
  void end_line();
  std::string state() const;

  Host& host_;
  std::string cd_;
  bool quiet_;
  StatusLine line_;
  std::string phase_;
  Counts counts_;
  std::int64_t last_shown_ms_ = -1;
  bool changed_ = false;
  std::function<bool(std::string_view)> take_note_;
};

}  // namespace vlm::cli
