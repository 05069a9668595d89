/*
 * Fetches the description text packed inside an archive, using libarchive. read_diz tells the
 * format from the file's first bytes and hands formats it has a reader for to Reader, which walks
 * the members in order. A FILE_ID.DIZ ends the walk at once, while a DESC.SDI is held until the
 * walk has shown that no FILE_ID.DIZ follows. libarchive reads through the ArchiveSource, which
 * Reader also asks for the cause when a call fails.
 */
#include "diz/archive_diz.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "diz/archive_source.h"
#include "text/text.h"

namespace vlm::diz {

namespace {

// An outcome without text; read_diz() fills in the kind.
DizRead just(DizOutcome outcome) { return {ArchiveKind::none, outcome, {}}; }

// Only `a` is folded, so `b` has to be given in upper case.
bool same_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != b[i]) return false;
  }
  return true;
}

// Only the formats a file's signature named bid, so a damaged archive of
// one format is never read as another.
bool choose_format(archive* a, ArchiveKind kind, std::span<const unsigned char> head) {
  switch (kind) {
    // ZIP by its central directory: a seek to the one member wanted.
    case ArchiveKind::zip: return archive_read_support_format_zip_seekable(a) == ARCHIVE_OK;
    case ArchiveKind::lha: return archive_read_support_format_lha(a) == ARCHIVE_OK;
    case ArchiveKind::rar: {
      // RAR 5 carries 0x01 0x00 after "Rar!" 0x1A 0x07, RAR 4 a 0x00.
      const bool five = head.size() > 6 && head[6] == 0x01;
      return (five ? archive_read_support_format_rar5(a) : archive_read_support_format_rar(a)) == ARCHIVE_OK;
    }
    case ArchiveKind::seven_zip: return archive_read_support_format_7zip(a) == ARCHIVE_OK;
    case ArchiveKind::cab: return archive_read_support_format_cab(a) == ARCHIVE_OK;
    case ArchiveKind::none:
    case ArchiveKind::arj:
    case ArchiveKind::arc:
    case ArchiveKind::zoo:
    case ArchiveKind::pak:
      return false;
  }
  return false;
}

// Formats in which skipping a member may mean unpacking it.
bool skips_by_unpacking(ArchiveKind kind) {
  return kind == ArchiveKind::rar || kind == ArchiveKind::seven_zip || kind == ArchiveKind::cab;
}

// libarchive gives a null message when no error text is set.
bool mentions(const char* message, const char* word) {
  return message != nullptr && std::strstr(message, word) != nullptr;
}

// Good for one run() on one archive. It holds references to the source and the limits, so both
// must outlive it; read_diz declares the source first for that.
class Reader {
 public:
  Reader(ArchiveSource& source, ArchiveKind kind, const DizLimits& limits)
      : kind_(kind), limits_(limits), source_(source), archive_(archive_read_new()) {}

  DizRead run(std::span<const unsigned char> head) {
    if (!archive_ || !choose_format(archive_.get(), kind_, head)) return just(DizOutcome::none);
    if (source_.open(archive_.get()) != ARCHIVE_OK) return fault(nullptr);
    opened_ = true;
    DizRead sdi;
    bool have_sdi = false;
    std::int64_t unpacked = 0;
    for (std::size_t walked = 0;; ++walked) {
      // Tested before the next header is read, so the end of an archive with exactly this many
      // members is not seen. A DESC.SDI already held is dropped here and at the next limit.
      if (walked == limits_.members) return just(DizOutcome::out_of_reach);
      // The sum is of the sizes the headers state for members passed so far; a member without a
      // stated size adds nothing. For ZIP and LHA it is counted but not tested.
      if (skips_by_unpacking(kind_) && unpacked > limits_.unpacked_before) return just(DizOutcome::out_of_reach);
      archive_entry* entry = nullptr;
      const int r = archive_read_next_header(archive_.get(), &entry);
      if (r == ARCHIVE_EOF) break;
      // A warning (a name in an odd character set, say) still gives the member.
      if (r < ARCHIVE_WARN) return fault(nullptr);
      const char* path = archive_entry_pathname(entry);
      // A directory that bears a description's name, or a member without a readable name, is
      // passed over like any other member.
      const int which = path != nullptr && archive_entry_filetype(entry) != AE_IFDIR ? description_member(path) : 0;
      if (which == 0 || (which == 2 && have_sdi)) {
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0) unpacked += archive_entry_size(entry);
        continue;
      }
      DizRead read = read_member(entry);
      // A DESC.SDI that cannot be read ends the walk with its own outcome; only one read well lets
      // the search for a FILE_ID.DIZ go on.
      if (read.outcome != DizOutcome::found || which == 1) return read;
      sdi = std::move(read);
      have_sdi = true;
      if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0) unpacked += archive_entry_size(entry);
    }
    if (have_sdi) return sdi;
    return just(DizOutcome::none);
  }

 private:
  DizRead read_member(archive_entry* entry) {
    if (archive_entry_is_data_encrypted(entry)) return just(DizOutcome::encrypted);
    DizRead read{ArchiveKind::none, DizOutcome::found, {}};
    std::array<char, 16 * 1024> buffer;
    while (read.text.size() < limits_.text_bytes) {
      // The last read asks only for what the limit leaves: with a limit of 20000 bytes, 16384 and
      // then at most 3616. Longer text is cut there and still counts as found.
      const std::size_t want = std::min(buffer.size(), limits_.text_bytes - read.text.size());
      const la_ssize_t got = archive_read_data(archive_.get(), buffer.data(), want);
      if (got == 0) break;
      // Any negative result is a fault here, even a warning, which the header walk lets pass.
      if (got < 0) return fault(entry);
      read.text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return read;
  }

  // What a refusal of libarchive's was: the DOS layer's failure, a limit,
  // encryption, an end that came too soon, or damage.
  DizRead fault(archive_entry* entry) {
    // The source's own state is asked first, because a failed or refused read reaches libarchive
    // as just another error.
    if (source_.read_failed()) return just(DizOutcome::unreadable);
    if (source_.over_cap()) return just(DizOutcome::out_of_reach);
    const char* message = archive_error_string(archive_.get());
    // The words lack their first letter so that they match with a capital or a small one.
    // Encryption is settled before truncation, so an archive showing signs of both is reported as
    // encrypted.
    if ((entry != nullptr && archive_entry_is_encrypted(entry)) ||
        // Asked only of an archive that opened: libarchive has no format to
        // ask before, and crashes when asked.
        (opened_ && archive_read_has_encrypted_entries(archive_.get()) > 0) || mentions(message, "ncrypt") ||
        mentions(message, "assword") || mentions(message, "assphrase")) {
      return just(DizOutcome::encrypted);
    }
    if (source_.reached_end() || mentions(message, "runcat") || mentions(message, "remature")) {
      return just(DizOutcome::truncated);
    }
    return just(DizOutcome::damaged);
  }

  ArchiveKind kind_;
  const DizLimits& limits_;
  ArchiveSource& source_;
  ArchiveHandle archive_;
  bool opened_ = false;
};

}  // namespace

std::string_view outcome_name(DizOutcome outcome) {
  switch (outcome) {
    case DizOutcome::found: return "description";
    case DizOutcome::none: return "no description";
    case DizOutcome::damaged: return "damaged";
    case DizOutcome::truncated: return "truncated";
    case DizOutcome::encrypted: return "encrypted";
    case DizOutcome::out_of_reach: return "beyond the reader's limits";
    case DizOutcome::unreadable: return "unreadable";
  }
  return "damaged";
}

// The whole path is compared, so "file_id.diz" gives 1 but "DOCS/FILE_ID.DIZ" gives 0. The walk
// prefers 1 to 2.
int description_member(std::string_view path) {
  if (same_folded(path, "FILE_ID.DIZ")) return 1;
  if (same_folded(path, "DESC.SDI")) return 2;
  return 0;
}

DizRead read_diz(dos::File& file, const DizLimits& limits, std::int64_t length) {
  ArchiveSource source(file, limits.archive_bytes, length);
  const std::span<const unsigned char> whole_head = source.head();
  // An empty head without a read failure is not an error here; it goes on to archive_kind.
  if (whole_head.empty() && source.read_failed()) return {ArchiveKind::none, DizOutcome::unreadable, {}};
  const std::span<const unsigned char> first = whole_head.first(std::min(whole_head.size(), archive_head_bytes));
  const ArchiveKind kind = archive_kind(first);
  // The kind is still reported, so the caller can tell a recognised format without a reader from a
  // file that is no archive.
  if (!has_reader(kind)) return {kind, DizOutcome::none, {}};
  Reader reader(source, kind, limits);
  DizRead read = reader.run(first);
  read.kind = kind;
  return read;
}

}  // namespace vlm::diz
