#include "shell/status_line.h"

namespace vlm::cli {

void StatusLine::show(std::string_view text) {
  if (!terminal_) {
    write_(std::string(text) + "\n");
    return;
  }
  // Blanks cover what is left of a longer line shown before.
  std::string line = "\r" + std::string(text);
  if (text.size() < shown_width_) line += std::string(shown_width_ - text.size(), ' ');
  shown_width_ = text.size();
  write_(line);
}

bool StatusLine::note(std::string_view line) {
  const bool shown = shown_width_ > 0;
  std::string out;
  if (shown) out = "\r" + std::string(shown_width_, ' ') + "\r";
  shown_width_ = 0;
  write_(out + std::string(line) + "\n");
  return shown;
}

void StatusLine::end() {
  if (shown_width_ > 0) write_("\n");
  shown_width_ = 0;
}

}  // namespace vlm::cli
