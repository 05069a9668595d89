/*
 * Packs what a disc's process tells the shelf into strings and unpacks them again. The first
 * character says which kind of message it is and the rest is its content, so both directions must
 * agree on the tags. A message that does not fit this form decodes to nothing.
 */
#include "shell/shelf/shelf_messages.h"

#include <charconv>

namespace vlm::shelf {

namespace {

constexpr char progress_tag = 'p';
constexpr char finding_tag = 'f';
constexpr char failure_tag = 'x';
constexpr char note_tag = 'n';
constexpr char summary_tag = 's';
constexpr char options_tag = 'o';

std::string tagged(char tag, std::string_view text) {
  std::string out(1, tag);
  out += text;
  return out;
}

}  // namespace

std::string encode_progress(long long entries) { return tagged(progress_tag, std::to_string(entries)); }

std::string encode_finding(Finding what, std::string_view dos_path) {
  std::string out(1, finding_tag);
  // The kind travels as one character, so kind 2 on "D:/A.ZIP" is sent as "f2D:/A.ZIP". Decoding
  // reads exactly one character back.
  out += static_cast<char>('0' + static_cast<int>(what));
  out += dos_path;
  return out;
}

std::string encode_failure(std::string_view why) { return tagged(failure_tag, why); }
std::string encode_note(std::string_view line) { return tagged(note_tag, line); }
std::string encode_summary(std::string_view line) { return tagged(summary_tag, line); }
std::string encode_options(std::string_view fields) { return tagged(options_tag, fields); }

std::optional<Message> decode(std::string_view message) {
  // Must come first: substr(1) throws on an empty view, and message[0] needs a character.
  if (message.empty()) return std::nullopt;
  const std::string_view text = message.substr(1);
  Message out;
  switch (message[0]) {
    case progress_tag: {
      out.kind = Message::Kind::progress;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out.entries);
      // The number has to fill the whole text: "p12" gives 12, while "p" and "p12x" give nothing.
      if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
      return out;
    }
    case finding_tag: {
      // Checked before the cast, so no value outside the known kinds becomes a Finding.
      if (text.empty() || text[0] < '0' || text[0] >= static_cast<char>('0' + finding_kinds)) return std::nullopt;
      out.kind = Message::Kind::finding;
      out.finding = static_cast<Finding>(text[0] - '0');
      out.text = std::string(text.substr(1));
      return out;
    }
    case failure_tag: out.kind = Message::Kind::failure; break;
    case note_tag: out.kind = Message::Kind::note; break;
    case summary_tag: out.kind = Message::Kind::summary; break;
    case options_tag: out.kind = Message::Kind::options; break;
    default: return std::nullopt;
  }
  // Shared by the four plain text kinds; their text may be empty.
  out.text = std::string(text);
  return out;
}

}  // namespace vlm::shelf
