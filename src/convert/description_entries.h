#pragma once
// One description file's entries held until the options it is converted
// with are decided: the piece each entry was split from, the true length
// of its file as looked up while the file was read, and the continuation
// texts that follow it. The disc is read once; what is held here is what
// the file's lines gave.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/description_join.h"
#include "convert/dialect_decision.h"
#include "convert/entry_line.h"
#include "dos/result.h"

namespace vlm {

class DescriptionEntries {
 public:
  struct Entry {
    std::size_t piece_at = 0;  // the piece as clip_piece left it
    std::size_t joined_at = 0;
    std::uint32_t piece_size = 0;
    std::uint32_t joined_size = 0;
    std::int64_t length = -1;  // -1: the file is not there
    dos::Failure failure;      // and why
    // Where split_entry_view() finds its fields (see EntryPlaces); a piece
    // is at most 99 characters.
    std::uint8_t name_size = 0;
    bool glued = false;
    std::uint16_t description = 0;
    std::uint16_t after_length = 0;
    // Judged for the options (the file is there, its name not glued): its
    // second token's vote.
    bool judged = false;
    bool length_vote = false;
  };

  // Takes the next piece read. A piece that is an entry is kept with the
  // length `true_length(file_name)` gives (a dos::Result, asked once per
  // entry); with
  // `join`, a continuation piece after a kept entry whose file is there
  // adds its text to it. Any other piece ends the entry before it.
  template <class Lookup>
  void add(std::string_view piece, bool join, Lookup&& true_length) {
    if (is_continuation(piece)) {
      if (join && open_) add_text(continuation_text(piece));
      return;
    }
    open_ = false;
    const std::string_view clipped = clip_piece(piece, clip_buffer_);
    const std::optional<EntryPlaces> places = entry_places(clipped);
    if (!places) return;
    const dos::Result<std::int64_t> length = true_length(clipped.substr(0, places->name_size));
    Entry entry;
    entry.name_size = static_cast<std::uint8_t>(places->name_size);
    entry.glued = places->glued;
    entry.description = static_cast<std::uint16_t>(places->description);
    entry.after_length = static_cast<std::uint16_t>(places->after_length);
    if (judging_ && length && !places->glued) judge(entry, clipped, *places, *length);
    entry.length = length.value_or(-1);
    if (!length) entry.failure = length.failure();
    entry.piece_at = bytes_.size();
    entry.piece_size = static_cast<std::uint32_t>(clipped.size());
    bytes_ += clipped;
    open_ = length.has_value();
    entries_.push_back(entry);
  }

  const std::vector<Entry>& entries() const { return entries_; }
  std::string_view piece(const Entry& e) const { return std::string_view(bytes_).substr(e.piece_at, e.piece_size); }
  // Its fields as split_entry_view() gives them, without splitting again.
  EntryView view(const Entry& e, int date_stamps_mode, int filelength_mode) const;
  std::string_view joined(const Entry& e) const {
    return std::string_view(bytes_).substr(e.joined_at, e.joined_size);
  }
  // The options its judged lines decide (a length column as
  // `length_column` fixes it, when it does); nothing for too few.
  std::optional<DialectChoice> choice(std::optional<bool> length_column) const;

  // Empties it for the next file, keeping its capacity; `judge`: the
  // entries' lines are judged for the options as they come.
  void clear(bool judge);

 private:
  void add_text(std::string_view text);
  static void judge(Entry& entry, std::string_view piece, const EntryPlaces& places, std::int64_t length);

  std::string bytes_;
  std::vector<Entry> entries_;
  std::string clip_buffer_;
  bool open_ = false;  // the last entry is there and may take continuations
  bool judging_ = false;
};

}  // namespace vlm
