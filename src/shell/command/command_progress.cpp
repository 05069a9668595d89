#include "shell/command/command_progress.h"

namespace vlm::cli {

namespace {

// A terminal line is rewritten at most this often, plain lines are written
// at most once a second: enough to see the job move, little to read back.
constexpr std::int64_t terminal_interval_ms = 100;
constexpr std::int64_t plain_interval_ms = 1000;

}  // namespace

Progress::Progress(Host& host, std::string cd, bool quiet)
    : host_(host),
      cd_(std::move(cd)),
      quiet_(quiet),
      line_([&host](std::string_view text) { host.err(text); }, !quiet && host.err_is_terminal()) {}

void Progress::phase(std::string_view name) {
  if (!phase_.empty() && changed_) show();
  end_line();
  phase_ = std::string(name);
  changed_ = true;
  // A terminal shows the phase at once; plain lines start after an interval,
  // so a short job writes only its final line.
  last_shown_ms_ = line_.terminal() ? -1 : host_.now_ms();
}

std::string Progress::state() const {
  std::string text = cd_ + " " + phase_ + ": " + std::to_string(counts_.directories);
  if (counts_.directories_total > 0) text += "/" + std::to_string(counts_.directories_total);
  text += " directories, " + std::to_string(counts_.entries) + " entries, " + std::to_string(counts_.skipped) +
          " skipped";
  return text;
}

void Progress::tick() {
  changed_ = true;
  if (quiet_) return;
  const std::int64_t now = host_.now_ms();
  const std::int64_t interval = line_.terminal() ? terminal_interval_ms : plain_interval_ms;
  if (last_shown_ms_ >= 0 && now - last_shown_ms_ < interval) return;
  last_shown_ms_ = now;
  show();
}

void Progress::show() {
  changed_ = false;
  if (quiet_) return;
  line_.show(state());
}

void Progress::end_line() { line_.end(); }

void Progress::note(std::string_view text, bool always) {
  if (quiet_ && !always) return;
  const std::string line = "velmora: " + cd_ + ": " + std::string(text);
  if (take_note_ && take_note_(line)) return;
  // The progress line comes back below the note.
  if (line_.note(line)) show();
}

void Progress::done() {
  if (!phase_.empty() && changed_) show();
  end_line();
}

}  // namespace vlm::cli
