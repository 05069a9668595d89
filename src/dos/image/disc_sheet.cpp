#include "dos/image/disc_sheet.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace vlm::dos {

namespace {

// Sheets are a few kilobytes; a text file larger than this is none.
constexpr std::int64_t sheet_limit = 256 * 1024;

bool read_at(int fd, char* out, std::size_t n, std::int64_t offset) {
  while (n > 0) {
    const ssize_t got = ::pread(fd, out, n, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    n -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

std::string_view first_word(std::string_view line, std::string_view& rest) {
  const std::size_t from = line.find_first_not_of(" \t");
  if (from == std::string_view::npos) return {};
  line.remove_prefix(from);
  const std::size_t end = std::min(line.find_first_of(" \t"), line.size());
  rest = line.substr(end);
  return line.substr(0, end);
}

// The file name after FILE: quoted, or up to the next blank.
std::string file_argument(std::string_view rest) {
  const std::size_t from = rest.find_first_not_of(" \t");
  if (from == std::string_view::npos) return {};
  rest.remove_prefix(from);
  if (rest.front() == '"') {
    rest.remove_prefix(1);
    return std::string(rest.substr(0, rest.find('"')));
  }
  return std::string(rest.substr(0, rest.find_first_of(" \t")));
}

}  // namespace

DiscSheet examine_disc_file(int fd, std::int64_t size) {
  DiscSheet out;
  // An NRG image ends in a footer pointing at its chunks: "NER5" and a
  // 64-bit offset, or "NERO" and a 32-bit one.
  if (size >= 12) {
    char tail[12];
    if (read_at(fd, tail, sizeof tail, size - 12) &&
        (std::memcmp(tail, "NER5", 4) == 0 || std::memcmp(tail + 4, "NERO", 4) == 0)) {
      out.kind = DiscSheet::Kind::nrg;
      return out;
    }
  }
  if (size <= 0 || size > sheet_limit) return out;
  std::string text(static_cast<std::size_t>(size), '\0');
  if (!read_at(fd, text.data(), text.size(), 0) || text.find('\0') != std::string::npos) return out;
  bool file = false, track = false, toc = false;
  std::string_view all(text);
  if (all.starts_with("\xef\xbb\xbf")) all.remove_prefix(3);
  while (!all.empty()) {
    const std::size_t end = std::min(all.find_first_of("\r\n"), all.size());
    const std::string_view line = all.substr(0, end);
    all.remove_prefix(std::min(all.size(), end + 1));
    std::string_view rest;
    const std::string_view word = first_word(line, rest);
    if (word == "CD_DA" || word == "CD_ROM" || word == "CD_ROM_XA" || word == "CD_I" || word == "DATAFILE") {
      toc = true;
    } else if (word == "TRACK") {
      track = true;
    } else if (word == "FILE" && !file) {
      file = true;
      out.data_file = file_argument(rest);
    }
  }
  if (toc && track) {
    out.kind = DiscSheet::Kind::toc;
  } else if (file && track && !out.data_file.empty()) {
    out.kind = DiscSheet::Kind::cue;
  }
  if (out.kind != DiscSheet::Kind::cue) out.data_file.clear();
  return out;
}

}  // namespace vlm::dos
