/*
 * Samples entry lines from a disc's description files and puts each option to a majority vote.
 * sample_entry_pieces follows the directory file to the description files and gathers clipped
 * entry pieces; the two guess functions then count hits over that same sample. guess_date_stamps
 * takes the length column choice as an argument, so that choice has to be made first.
 */
#include "convert/option_guess.h"

#include <optional>

#include "convert/entry_line.h"
#include "dos/files.h"
#include "scan/directory_file.h"
#include "text/text.h"

namespace vlm {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_thousands_separator(char c) { return c == ',' || c == '.' || c == '\''; }

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// "1,234,567": one to three digits, then groups of a separator and three.
bool grouped_digits(std::string_view text) {
  std::size_t lead = 0;
  while (lead < text.size() && is_digit(text[lead])) ++lead;
  // Digits alone are turned away here and left to all_digits; "1234,567" fails because its lead is
  // four long.
  if (lead == 0 || lead > 3 || lead == text.size()) return false;
  std::string_view rest = text.substr(lead);
  while (!rest.empty()) {
    // The size test comes first, so the separator and its three digits are there to be looked at.
    // Each group is judged by itself: "1,234.567" passes.
    if (rest.size() < 4 || !is_thousands_separator(rest[0]) || !all_digits(rest.substr(1, 3))) return false;
    rest.remove_prefix(4);
  }
  return true;
}

// The second run of non-blanks of a piece, line end cut off.
std::string_view second_token(std::string_view piece) {
  const std::string_view line = cut_line_end(piece);
  std::size_t pos = line.find(' ');
  // An empty token is no length token, so such a line still counts in the sample, as a miss.
  if (pos == std::string_view::npos) return {};
  pos = line.find_first_not_of(' ', pos);
  if (pos == std::string_view::npos) return {};
  const std::size_t end = line.find(' ', pos);
  return line.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
}

OptionGuess majority(std::size_t hits, std::size_t sampled, bool when_empty) {
  // Exactly half is not enough: 100 hits of 200 leave the option off, 101 turn it on.
  return {sampled == 0 ? when_empty : hits * 2 > sampled, hits, sampled};
}

std::string cut_nul(const std::string& text) { return std::string(until_nul(text)); }

}  // namespace

bool is_length_token(std::string_view token) {
  if (!token.empty() && (token.back() == 'K' || token.back() == 'k' || token.back() == 'M' || token.back() == 'm')) {
    // A lone "K" leaves nothing before the suffix and fails, and so does "1,234K": grouping and
    // suffix do not combine.
    return all_digits(token.substr(0, token.size() - 1));
  }
  return all_digits(token) || grouped_digits(token);
}

OptionGuess guess_length_column(const std::vector<std::string>& sample) {
  std::size_t hits = 0;
  for (const std::string& piece : sample) {
    if (is_length_token(second_token(piece))) ++hits;
  }
  return majority(hits, sample.size(), true);
}

OptionGuess guess_date_stamps(const std::vector<std::string>& sample, bool length_column) {
  std::size_t hits = 0;
  for (const std::string& piece : sample) {
    // The length choice moves the place where the description starts, so a wrong one puts the
    // size, not the date, before is_date_stamp.
    const std::optional<EntryFields> entry = split_entry(piece, 0, length_column ? 1 : 0);
    if (entry && is_date_stamp(entry->description)) ++hits;
  }
  return majority(hits, sample.size(), false);
}

std::vector<std::string> sample_entry_pieces(const ConversionJob& job, std::size_t limit) {
  std::vector<std::string> sample;
  dos::File dir_file = dos::open(working_file_path(job.home_dir, job.cd, WorkingFile::directory), dos::Mode::read);
  if (!dir_file) return sample;
  std::string line;
  if (!dir_file.read_line(line, dir_header_limit)) return sample;
  // The header line decides how every later line is split, so it has to be read before the loop.
  const bool alternate = split_dir_header(cut_nul(line)).alternate;

  std::string piece;
  while (sample.size() < limit && dir_file.read_line(line, dir_line_limit)) {
    const DirLine dir_line = split_dir_line(cut_nul(line), alternate);
    if (!names_directory(dir_line, alternate)) continue;
    dos::File descr = dos::open(description_path(job, dir_line, alternate), dos::Mode::read);
    if (!descr) continue;
    while (sample.size() < limit && descr.read_line(piece, descr_piece_limit)) {
      std::string clipped = clip_piece(piece);
      // Used only as a filter here: the split fields are dropped and the whole piece is kept for
      // the guesses to split their own way.
      if (split_entry(clipped, 0, 0)) sample.push_back(std::move(clipped));
    }
  }
  return sample;
}

}  // namespace vlm
