#pragma once
// The two converter options decided for one description file from its own
// entry lines: only lines whose named file is on the disc are judged, and a
// length column is recognised by the file's true length, so banner lines,
// an index of directories and descriptions that begin with a number do not
// sway the choice.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "convert/entry_line.h"

namespace vlm {

// A file with fewer judged lines than this takes the disc's choice.
constexpr std::size_t judged_lines_needed = 3;

// Whether a second token states `length` bytes: its digits exactly (with or
// without thousands separators , . '), or in K (1024) or M (1024 K) with up
// to one decimal (. or ,), rounded down, up or to the nearest; a B after the
// unit and lower case are taken too.
bool states_length(std::string_view token, std::int64_t length);
// "[0]", "[00]", "[17]": a download counter in the length column's place.
bool is_download_counter(std::string_view token);

// Whether a name as a description file writes it (any case) can be a DOS
// file name: 8.3, characters DOS names hold, no device name.
bool can_name_a_file(std::string_view name);

// The file name an entry piece (as clip_piece leaves it) would be judged
// by: nothing when the piece is no entry, its name is glued to what follows
// or cannot be a DOS file name.
std::optional<std::string_view> judged_file_name(std::string_view piece);

// Where the fields an entry piece is judged by lie, as split_entry_view()
// finds them: its second token, and where its description begins without
// and with a length column skipped.
struct JudgedFields {
  std::string_view second_token;
  std::size_t description = 0;
  std::size_t description_after_length = 0;
};
// Nothing when the piece is no entry or its name is glued to what follows.
std::optional<JudgedFields> judged_fields(std::string_view piece);
// The second token of a piece at its places, short of a line end.
std::string_view second_token_at(std::string_view piece, const EntryPlaces& places);
// Whether the second token votes for a length column: the true length, or a
// download counter.
bool votes_for_length(std::string_view token, std::int64_t length);
// Whether the description that begins at `from` begins with a date stamp.
bool dated_from(std::string_view piece, std::size_t from);

struct DialectChoice {
  bool length_column = false;  // filelength_mode 1
  bool strip_dates = false;    // date_stamps_mode 1
  bool operator==(const DialectChoice&) const = default;
};

// What the judged lines of one description file say.
class DialectVotes {
 public:
  // One piece of the file as clip_piece leaves it, with the true length of
  // the file its entry names as a DOS lookup finds it (nothing for a name no
  // DOS file can have); pieces that are no entry, whose name is glued to
  // what follows, or whose file is not there are passed over (callers may
  // leave them out).
  void add(std::string_view piece, std::optional<std::int64_t> true_length);

  std::size_t judged() const { return judged_; }
  // Nothing when fewer than judged_lines_needed lines were judged. A length
  // column when more than half the lines carry the true length or a
  // counter (or as `length_column` fixes it); then date stamps when more
  // than half the descriptions, with that column skipped or not, begin with
  // one.
  std::optional<DialectChoice> choice(std::optional<bool> length_column = std::nullopt) const;

  // The same from counts made elsewhere.
  static std::optional<DialectChoice> choice_of(std::size_t judged, std::size_t length_hits,
                                                std::size_t dated_after_length, std::size_t dated_without_length,
                                                std::optional<bool> length_column);

 private:
  std::size_t judged_ = 0;
  std::size_t length_hits_ = 0;
  std::size_t dated_after_length_ = 0;
  std::size_t dated_without_length_ = 0;
};

// The choices of a disc's description files, counted: the choice of a file
// that could not decide for itself, and how many went each way.
class DiscDialects {
 public:
  // A file that decided for itself.
  void decided(const DialectChoice& choice);
  // The choice most of the decided files made, option by option; a tie, or
  // no decided file: no length column, dates kept.
  DialectChoice majority() const;

 private:
  std::size_t files_ = 0;
  std::size_t length_column_ = 0;
  std::size_t strip_dates_ = 0;
};

// Looks up the true length of a file a description file names, in the
// directory the description file describes; nothing when it is not there.
using TrueLength = std::function<std::optional<std::int64_t>(std::string_view file_name)>;

// The decision for one description file given its bytes, read in the pieces
// the conversion reads; nothing when it has too few judged lines (then the
// caller takes DiscDialects::majority()).
std::optional<DialectChoice> decide_dialect(std::string_view bytes, const TrueLength& true_length);
DialectVotes judge_description(std::string_view bytes, const TrueLength& true_length);

}  // namespace vlm
