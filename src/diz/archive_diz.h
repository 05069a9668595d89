#pragma once
// The description an archive carries of itself: its first member named
// FILE_ID.DIZ, else its first DESC.SDI, at its top level, any case. Read
// through libarchive on a file of the DOS layer, in bounded memory and time
// whatever the archive holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "diz/archive_kind.h"
#include "dos/files.h"

namespace vlm::diz {

struct DizLimits {
  // Bytes of the description read; the rest of a longer one is not unpacked.
  std::size_t text_bytes = 64 * 1024;
  // Bytes of the archive handed to libarchive, all told: bounds a central
  // directory or a header walk, and the memory libarchive builds from them.
  std::int64_t archive_bytes = 8 * 1024 * 1024;
  // Members walked before giving up.
  std::size_t members = 10000;
  // Unpacked bytes the members before the description may declare, in the
  // formats where reaching a member can mean unpacking those before it (a
  // solid RAR or 7z, a CAB folder).
  std::int64_t unpacked_before = 64 * 1024 * 1024;
};

enum class DizOutcome {
  found,         // `text` holds the description's bytes
  none,          // the archive holds no description
  damaged,       // libarchive refused what it read
  truncated,     // the archive ends before its headers or data say
  encrypted,     // the description (or the archive's headers) is encrypted
  out_of_reach,  // a limit was reached before the description turned up
  unreadable,    // the DOS layer could not read the file
};

// "damaged", "truncated", ... as reports name an outcome.
std::string_view outcome_name(DizOutcome outcome);

struct DizRead {
  ArchiveKind kind = ArchiveKind::none;  // as the file's first bytes tell
  DizOutcome outcome = DizOutcome::none;
  std::string text;  // found: at most text_bytes bytes
};

// The description of a file opened for reading, whose `length` the caller
// may know already (-1: it is asked). A file that is no archive, or one of
// a format without a reader (has_reader), gives `none` with its kind.
DizRead read_diz(dos::File& file, const DizLimits& limits = {}, std::int64_t length = -1);

// Whether a member's path names a description at the archive's top level:
// 1 for FILE_ID.DIZ, 2 for DESC.SDI, 0 otherwise.
int description_member(std::string_view path);

}  // namespace vlm::diz
