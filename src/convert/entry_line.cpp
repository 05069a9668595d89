#include "convert/entry_line.h"

#include <array>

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

namespace {

// The first token of an entry piece: where it ends, and the file name it
// gives (a name with nothing after it would otherwise carry the line end).
struct NameToken {
  std::size_t end = 0;
  std::size_t name_size = 0;
  bool glued = false;
};

std::optional<NameToken> name_token(std::string_view piece) {
  if (piece.size() <= 10 || piece[0] == ' ' || piece[0] == '\t') return std::nullopt;
  NameToken t;
  t.end = skip_token(piece, 0);
  t.name_size = t.end;
  if (t.end == piece.size()) {
    while (t.name_size > 0 && is_line_end(piece[t.name_size - 1])) --t.name_size;
  }
  t.glued = t.name_size > file_name_max;
  if (t.glued) t.name_size = file_name_max;
  return t;
}

// The description from `pos` on: its line end cut, a leading date stamp
// dropped when asked, then its leading blanks.
std::string_view description_from(std::string_view piece, std::size_t pos, int date_stamps_mode) {
  std::string_view description = cut_line_end(piece.substr(pos));
  if (!description.empty()) {
    if (date_stamps_mode != 0 && is_date_stamp(description)) {
      std::size_t after = skip_token(description, skip_blanks(description, 0));
      description = after < description.size() ? description.substr(after + 1) : std::string_view{};
    }
    description = description.substr(skip_blanks(description, 0));
  }
  return description;
}

}  // namespace

std::optional<EntryView> split_entry_view(std::string_view piece, int date_stamps_mode, int filelength_mode) {
  const std::optional<NameToken> t = name_token(piece);
  if (!t) return std::nullopt;
  // A glued name's description follows its whole token.
  std::size_t pos = t->glued ? t->end : t->name_size;
  if (filelength_mode != 0 && !t->glued) pos = skip_token(piece, skip_blanks(piece, pos));
  return EntryView{piece.substr(0, t->name_size), description_from(piece, pos, date_stamps_mode)};
}

std::optional<std::string_view> entry_file_name(std::string_view piece) {
  const std::optional<NameToken> t = name_token(piece);
  if (!t) return std::nullopt;
  return piece.substr(0, t->name_size);
}

std::optional<EntryPlaces> entry_places(std::string_view piece) {
  const std::optional<NameToken> t = name_token(piece);
  if (!t) return std::nullopt;
  EntryPlaces p;
  p.name_size = t->name_size;
  p.glued = t->glued;
  if (t->glued) {
    p.description = p.second_token = p.after_length = t->end;
    return p;
  }
  p.description = t->name_size;
  // From the whole token's end: past a name that ends the piece, that is
  // the piece's end, where split_entry_view() finds nothing either.
  p.second_token = skip_blanks(piece, t->end);
  p.after_length = skip_token(piece, p.second_token);
  return p;
}

EntryView entry_view(std::string_view piece, const EntryPlaces& places, int date_stamps_mode, int filelength_mode) {
  const std::size_t pos = filelength_mode != 0 ? places.after_length : places.description;
  return EntryView{piece.substr(0, places.name_size), description_from(piece, pos, date_stamps_mode)};
}

namespace {

// The characters that lead out of a directory: a path separator or a drive.
constexpr std::array<bool, 256> path_characters = [] {
  std::array<bool, 256> table{};
  for (const unsigned char c : {'\\', '/', ':'}) table[c] = true;
  return table;
}();

}  // namespace

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Asked for every entry: one look-up per character.
  for (const char c : name) {
    if (path_characters[static_cast<unsigned char>(c)]) return false;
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
