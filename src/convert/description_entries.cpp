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
  votes_ = DialectVotes();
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
