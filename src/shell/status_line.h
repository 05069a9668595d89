#pragma once
// A progress line on standard error: on a terminal one line rewritten in
// place, otherwise plain lines; a note is a line of its own, which on a
// terminal takes the progress line's place until it is shown again.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vlm::cli {

class StatusLine {
 public:
  StatusLine(std::function<void(std::string_view)> write, bool terminal)
      : write_(std::move(write)), terminal_(terminal) {}

  bool terminal() const { return terminal_; }
  void show(std::string_view text);
  // Writes `line` and its line end; true when a progress line was on the
  // terminal, so the caller shows it again below the note.
  bool note(std::string_view line);
  // Takes a progress line shown in place off the terminal, so that standard
  // output can be written there; true when there was one.
  bool clear();
  // Ends a progress line shown in place.
  void end();

 private:
  std::function<void(std::string_view)> write_;
  bool terminal_;
  std::size_t shown_width_ = 0;  // of the line now on the terminal, 0 when none
};

}  // namespace vlm::cli
