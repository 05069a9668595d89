// Description-file pieces: the clip and the split into name and description.
// First byte: bit 0 date stamps, bit 1 file lengths; the rest is the piece.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert/conversion.h"
#include "convert/entry_line.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int date_stamps = data[0] & 1;
  const int filelength = (data[0] >> 1) & 1;
  const std::string_view raw(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string piece = vlm::clip_piece(raw);
  FUZZ_CHECK(piece.size() <= vlm::descr_line_keep + 2);
  FUZZ_CHECK(piece.find('\0') == std::string::npos);
  const std::string_view text = raw.substr(0, raw.find('\0'));
  if (text.size() <= vlm::descr_line_keep + 1) FUZZ_CHECK(piece == text);

  const auto entry = vlm::split_entry(piece, date_stamps, filelength);
  const bool no_entry = piece.size() <= 10 || piece[0] == ' ' || piece[0] == '\t';
  FUZZ_CHECK(entry.has_value() != no_entry);
  if (!entry) return 0;

  // Only a piece of nothing but line ends has no name left.
  FUZZ_CHECK(!entry->file_name.empty() || piece.find_first_not_of("\r\n") == std::string::npos);
  FUZZ_CHECK(entry->file_name.size() <= vlm::file_name_max);
  FUZZ_CHECK(entry->file_name.find(' ') == std::string::npos);
  FUZZ_CHECK(piece.starts_with(entry->file_name));
  const std::string& d = entry->description;
  FUZZ_CHECK(d.find_first_of("\r\n") == std::string::npos);
  FUZZ_CHECK(d.empty() || d[0] != ' ');
  FUZZ_CHECK(piece.find(d, entry->file_name.size()) != std::string::npos);
  return 0;
}
