#include "shell/command_progress.h"

namespace vlm::cli {

namespace {

// A terminal line is rewritten at most this often, plain lines are written
// at most once a second: enough to see the job move, little to read back.
constexpr std::int64_t terminal_interval_ms = 100;
constexpr std::int64_t plain_interval_ms = 1000;

}  // namespace

Progress::Progress(CommandPlatform& host, std::string cd, bool quiet)
    : host_(host), cd_(std::move(cd)), quiet_(quiet), terminal_(!quiet && host.stderr_is_terminal()) {}

void Progress::phase(std::string_view name) {
  if (!phase_.empty() && changed_) show();
  end_line();
  phase_ = std::string(name);
  changed_ = true;
  // A terminal shows the phase at once; plain lines start after an interval,
  // so a short job writes only its final line.
  last_shown_ms_ = terminal_ ? -1 : host_.monotonic_ms();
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
  const std::int64_t now = host_.monotonic_ms();
  const std::int64_t interval = terminal_ ? terminal_interval_ms : plain_interval_ms;
  if (last_shown_ms_ >= 0 && now - last_shown_ms_ < interval) return;
  last_shown_ms_ = now;
  show();
}

void Progress::show() {
  changed_ = false;
  if (quiet_) return;
  const std::string text = state();
  if (!terminal_) {
    host_.write_err(text + "\n");
    return;
  }
  // Blanks cover what is left of a longer line shown before.
  std::string line = "\r" + text;
  if (text.size() < shown_width_) line += std::string(shown_width_ - text.size(), ' ');
  shown_width_ = text.size();
  host_.write_err(line);
}

void Progress::end_line() {
  if (shown_width_ > 0) host_.write_err("\n");
  shown_width_ = 0;
}

void Progress::note(std::string_view text, bool always) {
  if (quiet_ && !always) return;
  const std::string line = "velmora: " + cd_ + ": " + std::string(text);
  if (take_note_ && take_note_(line)) return;
  // On a terminal the note takes the progress line's place, and the progress
  // line comes back below it.
  std::string out;
  const bool redraw = shown_width_ > 0;
  if (redraw) out = "\r" + std::string(shown_width_, ' ') + "\r";
  shown_width_ = 0;
  host_.write_err(out + line + "\n");
  if (redraw) show();
}

void Progress::done() {
  if (!phase_.empty() && changed_) show();
  end_line();
}

}  // namespace vlm::cli
