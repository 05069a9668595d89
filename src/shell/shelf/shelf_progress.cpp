/*
 * Keeps the counts of finished discs, entries and running discs, and turns them into a progress
 * line at a limited rate. The started, ended and entries calls record a change and pass it to
 * tick, which holds it back until the interval is over. A held change stays flagged and goes out
 * with a later tick or with done. Redrawing after a note or standard output skips that limit.
 */
#include "shell/shelf/shelf_progress.h"

#include <algorithm>
#include <numeric>

namespace vlm::shelf {

namespace {

// As the command line's job progress: a terminal line at most ten times a
// second, a plain line at most once a second.
constexpr std::int64_t terminal_interval_ms = 100;
constexpr std::int64_t plain_interval_ms = 1000;

}  // namespace

std::string progress_text(std::size_t done, std::size_t total, long long entries,
                          const std::vector<std::string>& in_flight, std::size_t width) {
  std::string text = "shelf: " + std::to_string(done) + " of " + std::to_string(total) + " discs done, " +
                     std::to_string(entries) + " entries written";
  if (in_flight.empty()) return text;
  text += ", in flight:";
  for (std::size_t i = 0; i < in_flight.size(); ++i) {
    const std::size_t rest = in_flight.size() - i;
    // With three discs and no room for the second, the line ends in " +2": the second and third.
    const std::string name = " " + in_flight[i];
    // Room is kept for the count of those left out, unless this is the last.
    const std::string more = " +" + std::to_string(rest - 1);
    const std::size_t needed = name.size() + (rest > 1 ? more.size() : 0);
    if (text.size() + needed > width) {
      text += " +" + std::to_string(rest);
      return text;
    }
    text += name;
  }
  return text;
}

// entries_ takes its size from cds_, as cds has been moved from by then, so cds_ must stay
// declared before entries_. The host is kept by reference and must outlive this object.
ShelfProgress::ShelfProgress(cli::Host& host, std::vector<std::string> cds, bool quiet)
    : host_(host),
      quiet_(quiet),
      line_([&host](std::string_view text) { host.err(text); }, !quiet && host.err_is_terminal()),
      cds_(std::move(cds)),
      entries_(cds_.size(), 0) {}

void ShelfProgress::started(std::size_t disc) {
  in_flight_.push_back(disc);
  changed_ = true;
  tick();
}

void ShelfProgress::ended(std::size_t disc) {
  in_flight_.erase(std::remove(in_flight_.begin(), in_flight_.end(), disc), in_flight_.end());
  ++done_;
  changed_ = true;
  tick();
}

void ShelfProgress::entries(std::size_t disc, long long written) {
  if (disc >= entries_.size()) return;
  // A running total replaces the last one: 40 and then 65 count as 65.
  entries_[disc] = written;
  changed_ = true;
  tick();
}

void ShelfProgress::tick() {
  if (!changed_) return;
  const std::int64_t now = host_.now_ms();
  const std::int64_t interval = line_.terminal() ? terminal_interval_ms : plain_interval_ms;
  // The initial -1 lets the first change through at once.
  if (last_shown_ms_ >= 0 && now - last_shown_ms_ < interval) return;
  last_shown_ms_ = now;
  show();
}

void ShelfProgress::show() {
  changed_ = false;
  if (quiet_) return;
  std::vector<std::string> names;
  for (std::size_t disc : in_flight_) names.push_back(cds_[disc]);
  line_.show(progress_text(done_, cds_.size(), std::accumulate(entries_.begin(), entries_.end(), 0LL), names));
}

void ShelfProgress::note(std::string_view line) {
  if (line_.note(line)) show();
}

void ShelfProgress::out(std::string_view text) {
  const bool shown = line_.clear();
  host_.out(text);
  if (shown) show();
}

void ShelfProgress::done() {
  // The last change may still be held back by the interval.
  if (changed_ || last_shown_ms_ < 0) show();
  line_.end();
}

}  // namespace vlm::shelf
