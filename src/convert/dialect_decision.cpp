#include "convert/dialect_decision.h"

#include <algorithm>
#include <array>

#include "convert/conversion.h"
#include "convert/entry_line.h"
#include "dos/names.h"
#include "scan/directory_file.h"
#include "text/text.h"

namespace vlm {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of a run of digits; nothing when it is empty, holds anything
// else or is too large to be a length.
std::optional<std::int64_t> digits_value(std::string_view text) {
  if (text.empty() || text.size() > 15) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// "3,712", "1.234.567", "1'024": one to three digits, then groups of a
// separator and three digits; the same separator throughout.
std::optional<std::int64_t> grouped_value(std::string_view text) {
  std::size_t lead = 0;
  while (lead < text.size() && is_digit(text[lead])) ++lead;
  if (lead == 0 || lead > 3 || lead == text.size()) return std::nullopt;
  const char separator = text[lead];
  if (separator != ',' && separator != '.' && separator != '\'') return std::nullopt;
  std::string digits(text.substr(0, lead));
  for (std::string_view rest = text.substr(lead); !rest.empty(); rest.remove_prefix(4)) {
    if (rest.size() < 4 || rest[0] != separator) return std::nullopt;
    digits += rest.substr(1, 3);
  }
  return digits_value(digits);
}

// "27K", "1.2M", "340kb": the number (in tenths of the unit when it has a
// decimal) and the unit.
struct Scaled {
  std::int64_t value;
  bool tenths;
  std::int64_t unit;
};

std::optional<Scaled> scaled_value(std::string_view text) {
  if (!text.empty() && (text.back() == 'B' || text.back() == 'b')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t unit = 0;
  switch (text.back()) {
    case 'K': case 'k': unit = 1024; break;
    case 'M': case 'm': unit = 1024 * 1024; break;
    default: return std::nullopt;
  }
  text.remove_suffix(1);
  const std::size_t point = text.find_first_of(".,");
  if (point == std::string_view::npos) {
    const std::optional<std::int64_t> whole = digits_value(text);
    if (!whole) return std::nullopt;
    return Scaled{*whole, false, unit};
  }
  if (point + 2 != text.size()) return std::nullopt;  // one decimal at most
  const std::optional<std::int64_t> whole = digits_value(text.substr(0, point));
  const std::optional<std::int64_t> tenth = digits_value(text.substr(point + 1));
  if (!whole || !tenth) return std::nullopt;
  return Scaled{*whole * 10 + *tenth, true, unit};
}

// `text` short of its first line end.
bool line_end(char c) { return c == '\r' || c == '\n'; }

std::string_view before_line_end(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && !line_end(text[end])) ++end;
  return text.substr(0, end);
}

// The name token of an entry piece when it is no longer than a file name
// (not glued to what follows); nothing for a piece that is no entry.
std::optional<std::string_view> unglued_name(std::string_view piece) {
  const std::optional<EntryPlaces> places = entry_places(piece);
  if (!places || places->glued) return std::nullopt;
  return piece.substr(0, places->name_size);
}

bool more_than_half(std::size_t hits, std::size_t of) { return hits * 2 > of; }

}  // namespace

bool can_name_a_file(std::string_view name) {
  std::array<char, file_name_max> upper{};
  if (name.size() > upper.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return dos::valid_dos_name(std::string_view(upper.data(), name.size()));
}

bool states_length(std::string_view token, std::int64_t length) {
  if (length < 0) return false;
  if (const std::optional<std::int64_t> exact = digits_value(token)) return *exact == length;
  if (const std::optional<std::int64_t> grouped = grouped_value(token)) return *grouped == length;
  const std::optional<Scaled> scaled = scaled_value(token);
  if (!scaled || length > std::int64_t{1} << 50) return false;
  // Rounded down or up; to the nearest is one of the two.
  const std::int64_t measure = scaled->tenths ? length * 10 : length;
  const std::int64_t down = measure / scaled->unit;
  const std::int64_t up = down + (measure % scaled->unit != 0 ? 1 : 0);
  return scaled->value == down || scaled->value == up;
}

bool is_download_counter(std::string_view token) {
  return token.size() >= 3 && token.front() == '[' && token.back() == ']' &&
         digits_value(token.substr(1, token.size() - 2)).has_value();
}

std::optional<std::string_view> judged_file_name(std::string_view piece) {
  const std::optional<std::string_view> name = unglued_name(piece);
  if (!name || !can_name_a_file(*name)) return std::nullopt;
  return name;
}

std::string_view second_token_at(std::string_view piece, const EntryPlaces& places) {
  return before_line_end(piece.substr(places.second_token, places.after_length - places.second_token));
}

std::optional<JudgedFields> judged_fields(std::string_view piece) {
  const std::optional<EntryPlaces> places = entry_places(piece);
  if (!places || places->glued) return std::nullopt;
  JudgedFields f;
  f.description = places->second_token;
  f.description_after_length = places->after_length;
  f.second_token = second_token_at(piece, *places);
  return f;
}

bool votes_for_length(std::string_view token, std::int64_t length) {
  return states_length(token, length) || is_download_counter(token);
}

bool dated_from(std::string_view piece, std::size_t from) {
  // What is_date_stamp() reads of the description split_entry_view() would
  // begin at `from`: its first 8 characters after blanks, short of a line
  // end; counted here without cutting the window out first.
  from = skip_blanks(piece, from);
  const std::size_t end = std::min(piece.size(), from + 8);
  int digits = 0;
  int punctuation = 0;
  for (std::size_t i = from; i < end; ++i) {
    const auto c = static_cast<unsigned char>(piece[i]);
    if (c == '\r' || c == '\n') break;
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c >= 33 && c <= 126 && !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
      ++punctuation;
    }
  }
  return digits >= 4 && punctuation >= 2;
}

void DialectVotes::add(std::string_view piece, std::optional<std::int64_t> true_length) {
  // A length found by DOS is of a name a DOS file can have.
  if (!true_length) return;
  const std::optional<JudgedFields> f = judged_fields(piece);
  if (!f) return;
  ++judged_;
  if (votes_for_length(f->second_token, *true_length)) ++length_hits_;
  if (dated_from(piece, f->description_after_length)) ++dated_after_length_;
  if (dated_from(piece, f->description)) ++dated_without_length_;
}

std::optional<DialectChoice> DialectVotes::choice(std::optional<bool> length_column) const {
  return choice_of(judged_, length_hits_, dated_after_length_, dated_without_length_, length_column);
}

std::optional<DialectChoice> DialectVotes::choice_of(std::size_t judged, std::size_t length_hits,
                                                     std::size_t dated_after_length,
                                                     std::size_t dated_without_length,
                                                     std::optional<bool> length_column) {
  if (judged < judged_lines_needed) return std::nullopt;
  DialectChoice choice;
  choice.length_column = length_column.value_or(more_than_half(length_hits, judged));
  choice.strip_dates = more_than_half(choice.length_column ? dated_after_length : dated_without_length, judged);
  return choice;
}

void DiscDialects::decided(const DialectChoice& choice) {
  ++files_;
  if (choice.length_column) ++length_column_;
  if (choice.strip_dates) ++strip_dates_;
}

DialectChoice DiscDialects::majority() const {
  return {more_than_half(length_column_, files_), more_than_half(strip_dates_, files_)};
}

DialectVotes judge_description(std::string_view bytes, const TrueLength& true_length) {
  DialectVotes votes;
  std::string buffer;
  while (!bytes.empty()) {
    // The pieces read_line gives with the conversion's limit.
    std::size_t size = std::min(bytes.size(), descr_piece_limit);
    if (const std::size_t lf = bytes.substr(0, size).find('\n'); lf != std::string_view::npos) size = lf + 1;
    const std::string_view piece = clip_piece(bytes.substr(0, size), buffer);
    bytes.remove_prefix(size);
    if (const std::optional<std::string_view> name = judged_file_name(piece)) votes.add(piece, true_length(*name));
  }
  return votes;
}

std::optional<DialectChoice> decide_dialect(std::string_view bytes, const TrueLength& true_length) {
  return judge_description(bytes, true_length).choice();
}

}  // namespace vlm
