#include "convert/description_entries.h"

namespace vlm {

namespace {

// A joined description keeps at most this many characters and needs the one
// after them to know where it is cut; what follows can never be kept.
constexpr std::size_t joined_keep = joined_description_limit(0) + 1;

}  // namespace

void DescriptionEntries::clear(bool judge) {
  judging_ = judge;
  bytes_.clear();
  entries_.clear();
  open_ = false;
}

void DescriptionEntries::add_text(std::string_view text) {
  Entry& entry = entries_.back();
  if (text.empty() || entry.joined_size >= joined_keep) return;
  text = text.substr(0, joined_keep);
  // The texts of one entry follow its piece, so they stay one run.
  if (entry.joined_size == 0) {
    entry.joined_at = bytes_.size();
  } else {
    bytes_ += ' ';
    ++entry.joined_size;
  }
  bytes_ += text;
  entry.joined_size += text.size();
}

}  // namespace vlm

namespace vlm {

void DescriptionEntries::judge(Entry& entry, std::string_view piece, const EntryPlaces& places, std::int64_t length) {
  entry.judged = true;
  entry.length_vote = votes_for_length(second_token_at(piece, places), length);
}

EntryView DescriptionEntries::view(const Entry& e, int date_stamps_mode, int filelength_mode) const {
  EntryPlaces places;
  places.name_size = e.name_size;
  places.glued = e.glued;
  places.description = e.description;
  places.after_length = e.after_length;
  return entry_view(piece(e), places, date_stamps_mode, filelength_mode);
}

std::optional<DialectChoice> DescriptionEntries::choice(std::optional<bool> length_column) const {
  std::size_t judged = 0, votes = 0;
  for (const Entry& e : entries_) {
    if (!e.judged) continue;
    ++judged;
    if (e.length_vote) ++votes;
  }
  if (judged < judged_lines_needed) return std::nullopt;
  // Only the descriptions as the length choice splits them are looked at.
  const bool length = length_column.value_or(votes * 2 > judged);
  std::size_t dated = 0;
  for (const Entry& e : entries_) {
    // From where the split begins the description: dated_from() skips the
    // blanks before it, so this is where the judged fields put it too.
    if (e.judged && dated_from(piece(e), length ? e.after_length : e.description)) ++dated;
  }
  return DialectVotes::choice_of(judged, votes, dated, dated, length);
}

}  // namespace vlm
