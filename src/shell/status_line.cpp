#include "shell/status_line.h"

namespace vlm::cli {

namespace {

// A note carries names read from the disc. Control bytes in them (C0, DEL
// and the C1 range an 8-bit terminal takes as controls) are shown as '?',
// so no escape sequence on a disc reaches the terminal the notes are read on.
std::string shown_safely(std::string_view line) {
  std::string out(line);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || (b >= 0x7F && b <= 0x9F)) c = '?';
  }
  return out;
}

}  // namespace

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
  write_(out + shown_safely(line) + "\n");
  return shown;
}

bool StatusLine::clear() {
  if (shown_width_ == 0) return false;
  write_("\r" + std::string(shown_width_, ' ') + "\r");
  shown_width_ = 0;
  return true;
}

void StatusLine::end() {
  if (shown_width_ > 0) write_("\n");
  shown_width_ = 0;
}

}  // namespace vlm::cli
