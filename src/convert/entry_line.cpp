#include "convert/entry_line.h"

#include "scan/directory_file.h"
#include "text/text.h"

namespace vlm {

std::string_view clip_piece(std::string_view piece, std::string& buffer) {
  piece = until_nul(piece);
  if (piece.size() > descr_line_keep + 1) {
    buffer.assign(piece.substr(0, descr_line_keep));
    buffer += "\r\n";
    return buffer;
  }
  return piece;
}

std::string clip_piece(std::string_view piece) {
  std::string buffer;
  return std::string(clip_piece(piece, buffer));
}

std::optional<EntryFields> split_entry(std::string_view piece, int date_stamps_mode,
                                       int filelength_mode) {
  const std::optional<EntryView> view = split_entry_view(piece, date_stamps_mode, filelength_mode);
  if (!view) return std::nullopt;
  return EntryFields{std::string(view->file_name), std::string(view->description)};
}

std::optional<EntryView> split_entry_view(std::string_view piece, int date_stamps_mode, int filelength_mode) {
  if (piece.size() <= 10 || piece[0] == ' ' || piece[0] == '\t') return std::nullopt;

  std::size_t pos = skip_token(piece, 0);
  std::string_view token = piece.substr(0, pos);
  // A name with nothing after it would otherwise carry the line end.
  if (pos == piece.size()) {
    while (!token.empty() && is_line_end(token.back())) token.remove_suffix(1);
  }
  EntryView entry;
  const bool glued = token.size() > file_name_max;
  entry.file_name = glued ? token.substr(0, file_name_max) : token;
  if (!glued) pos = token.size();

  if (filelength_mode != 0 && !glued) pos = skip_token(piece, skip_blanks(piece, pos));

  std::string_view description = cut_line_end(piece.substr(pos));
  if (!description.empty()) {
    if (date_stamps_mode != 0 && is_date_stamp(description)) {
      std::size_t after = skip_token(description, skip_blanks(description, 0));
      description = after < description.size() ? description.substr(after + 1) : std::string_view{};
    }
    description = description.substr(skip_blanks(description, 0));
  }
  entry.description = description;
  return entry;
}

std::optional<std::string_view> entry_file_name(std::string_view piece) {
  if (piece.size() <= 10 || piece[0] == ' ' || piece[0] == '\t') return std::nullopt;
  const std::size_t end = skip_token(piece, 0);
  std::string_view token = piece.substr(0, end);
  if (end == piece.size()) {
    while (!token.empty() && is_line_end(token.back())) token.remove_suffix(1);
  }
  return token.size() > file_name_max ? token.substr(0, file_name_max) : token;
}

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Asked for every entry; find_first_of would search the set per character.
  for (const char c : name) {
    if (c == '\\' || c == '/' || c == ':') return false;
  }
  return true;
}

bool is_date_stamp(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  int digits = 0;
  int punctuation = 0;
  for (std::size_t i = pos; i < pos + 8 && i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c >= 33 && c <= 126 && !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
      ++punctuation;
    }
  }
  return digits >= 4 && punctuation >= 2;
}

}  // namespace vlm
