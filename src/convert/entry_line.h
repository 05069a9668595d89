#pragma once
// How one piece of a description file becomes a file name and a description.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vlm {

constexpr std::size_t descr_piece_limit = 499;  // characters per read
constexpr std::size_t descr_line_keep = 97;     // a longer line keeps these, then CR LF
constexpr std::size_t file_name_max = 12;

struct EntryFields {
  std::string file_name;    // as written in the description file
  std::string description;  // without line end, leading blanks removed
};

// The fields as views into the piece they were split from.
struct EntryView {
  std::string_view file_name;
  std::string_view description;
};

// The piece as the entry loop sees it: cut at a NUL byte (the text ends
// there), and a piece of more than 98 characters cut after the 97th with CR LF
// put there.
std::string clip_piece(std::string_view piece);
// The same without a copy: a view into the piece, or into `buffer` where CR LF
// had to be put after the 97th character.
std::string_view clip_piece(std::string_view piece, std::string& buffer);

// Splits a clipped piece; nothing when it is no entry (10 characters or fewer,
// or it starts with a blank or a tab).
std::optional<EntryFields> split_entry(std::string_view piece, int date_stamps_mode,
                                       int filelength_mode);
std::optional<EntryView> split_entry_view(std::string_view piece, int date_stamps_mode, int filelength_mode);
// The file name split_entry_view() would give, without the description;
// nothing when the piece is no entry.
std::optional<std::string_view> entry_file_name(std::string_view piece);

// Where split_entry_view() finds the fields of an entry piece, found once
// so that a piece judged for the options is not split again to be written.
struct EntryPlaces {
  std::size_t name_size = 0;     // the file name, from the piece's start
  bool glued = false;            // the name runs on: cut, and no length skipped
  std::size_t description = 0;   // where the description is looked for
  std::size_t second_token = 0;  // the token a length column would hold
  std::size_t after_length = 0;  // where it is looked for past that token
};
std::optional<EntryPlaces> entry_places(std::string_view piece);
// The fields of a piece at its places, as split_entry_view() gives them.
EntryView entry_view(std::string_view piece, const EntryPlaces& places, int date_stamps_mode, int filelength_mode);

// Whether a description starts with a date stamp (after blanks): of its
// first 8 characters at least 4 digits and 2 punctuation marks.
bool is_date_stamp(std::string_view text);

// A name that can only name a file in the directory itself.
bool is_plain_file_name(std::string_view name);

}  // namespace vlm
