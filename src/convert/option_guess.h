#pragma once
// The converter's two options guessed from a disc's own description files:
// a sample of their first entry lines tells whether a length column follows
// the file names and whether the descriptions start with a date stamp.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion.h"

namespace vlm {

// Entry lines read for the guess, across all description files.
constexpr std::size_t option_sample_size = 200;

// Digits, optionally in groups of three after the first one to three with a
// thousands separator ("12,345", "1.234.567"), or digits with a K or M
// suffix ("340K").
bool is_length_token(std::string_view token);

// One choice and the counts it was made from: `on` when more than half of
// the `sampled` lines are `hits`. An empty sample leaves the converter
// screen's default.
struct OptionGuess {
  bool on = false;
  std::size_t hits = 0;
  std::size_t sampled = 0;
};

// A length column: the second blank-delimited token of an entry line is a
// length token. `sample` holds entry pieces as clip_piece leaves them.
OptionGuess guess_length_column(const std::vector<std::string>& sample);
// Date stamps: the description, as the converter cuts it with the length
// column choice given and date stamps kept, passes is_date_stamp.
OptionGuess guess_date_stamps(const std::vector<std::string>& sample, bool length_column);

// The first `limit` entry pieces of the description files the job's
// directory file names, in the order the conversion reads them. Files that
// do not open are passed over, as the conversion skips them.
std::vector<std::string> sample_entry_pieces(const ConversionJob& job, std::size_t limit = option_sample_size);

}  // namespace vlm
