#pragma once
// The shelf's progress on standard error: discs done of total, entries
// written, the discs in flight. One line rewritten in place on a terminal,
// plain lines otherwise; notes from the jobs are lines of their own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command_host.h"
#include "shell/status_line.h"

namespace vlm::shelf {

// The progress line's text, at most `width` characters: discs in flight
// that do not fit are counted instead of named.
std::string progress_text(std::size_t done, std::size_t total, long long entries,
                          const std::vector<std::string>& in_flight, std::size_t width = 79);

class ShelfProgress {
 public:
  // `cds`: the CD names of the discs, in the order of the arguments. When
  // quiet only the notes are written.
  ShelfProgress(cli::Host& host, std::vector<std::string> cds, bool quiet = false);

  void started(std::size_t disc);
  void ended(std::size_t disc);
  // The entries a disc has written so far.
  void entries(std::size_t disc, long long written);
  // A line of its own, the progress line shown again below it.
  void note(std::string_view line);
  // Text for standard output, which may be the same terminal: the progress
  // line gives it its place and is shown again below it.
  void out(std::string_view text);
  // Shows the progress when enough time has passed since it was last shown.
  void tick();
  // The final counts, and the progress line ended.
  void done();

 private:
  void show();

  cli::Host& host_;
  bool quiet_;
  cli::StatusLine line_;
  std::vector<std::string> cds_;
  std::size_t done_ = 0;
  std::vector<long long> entries_;  // per disc, as last told
  std::vector<std::size_t> in_flight_;  // in the order they started
  std::int64_t last_shown_ms_ = -1;
  bool changed_ = false;
};

}  // namespace vlm::shelf
