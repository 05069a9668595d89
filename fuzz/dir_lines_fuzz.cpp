// A directory file as the conversion reads it: the header in pieces of its
// limit, then directory lines in pieces of theirs, each split in both forms;
// and the writers' lines read back. First byte: bit 0 the alternate form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/files.h"
#include "fuzz_check.h"
#include "scan/directory_file.h"

namespace {

bool has_any(std::string_view text, std::string_view chars) {
  return text.find_first_of(chars) != std::string_view::npos;
}

void check_line(const std::string& piece, bool alternate) {
  const vlm::DirLine line = vlm::split_dir_line(piece, alternate);
  FUZZ_CHECK(!has_any(line.path, " "));
  FUZZ_CHECK(line.path.empty() || piece.substr(piece.find_first_not_of(' ')).starts_with(line.path));
  FUZZ_CHECK(!has_any(line.number, std::string_view(" \r\n")));
  FUZZ_CHECK(!has_any(line.descr_path, "\r\n"));
  FUZZ_CHECK(line.descr_path.empty() || line.descr_path[0] != ' ');
  if (!alternate) FUZZ_CHECK(line.descr_path.empty());

  // What the writers make of a field read back is that field again.
  const std::string path(vlm::cut_line_end(line.path));
  if (path.empty() || has_any(path, std::string_view(" \r\n\0", 4))) return;
  const vlm::DirLine plain = vlm::split_dir_line(vlm::format_dir_line(path, 7) + "\r\n", false);
  FUZZ_CHECK(plain.path == path && plain.number == "7");
  const std::string written = vlm::format_alternate_line(vlm::format_dir_line(path, 7), "D:\\ALT", 3);
  const vlm::DirLine alt = vlm::split_dir_line(written + "\r\n", true);
  FUZZ_CHECK(alt.path == path && alt.number == "7" && alt.descr_path == "D:\\ALT\\xxx3.yyy");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool alternate = (data[0] & 1) != 0;
  vlm::dos::File file =
      vlm::dos::detail::open_bytes(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  FUZZ_CHECK(file.is_open());
  std::string piece;
  std::size_t total = 0;
  if (file.read_line(piece, vlm::dir_header_limit)) {
    FUZZ_CHECK(piece.size() <= vlm::dir_header_limit);
    total += piece.size();
    const vlm::DirHeader header = vlm::split_dir_header(piece);
    FUZZ_CHECK(!has_any(header.script_name, " \r\n"));
    FUZZ_CHECK(piece.starts_with(header.script_name));
  }
  while (file.read_line(piece, vlm::dir_line_limit)) {
    FUZZ_CHECK(!piece.empty() && piece.size() <= vlm::dir_line_limit);
    FUZZ_CHECK(piece.size() == vlm::dir_line_limit || piece.ends_with('\n') || total + piece.size() == size - 1);
    total += piece.size();
    check_line(piece, alternate);
  }
  FUZZ_CHECK(total == size - 1);
  return 0;
}
