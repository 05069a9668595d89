#include "dos/image/disc_sheet.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace vlm::dos {

namespace {

// Sheets are a few kilobytes; a text file larger than this is none.
constexpr std::int64_t sheet_limit = 256 * 1024;
// libcdio's sheet readers keep at most this many tracks in a fixed table
// and do not check that a sheet stays within it; nor a line within their
// line buffers, whose pieces they would read as lines of their own.
constexpr int most_tracks = 99;
constexpr std::size_t longest_line = 500;
// libcdio reads an NRG image's chunks whole into memory, up to this much.
constexpr std::int64_t nrg_chunks_limit = 4096;

std::uint32_t be32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint64_t be64(const unsigned char* p) { return std::uint64_t{be32(p)} << 32 | be32(p + 4); }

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

// Whether an NRG image's chunks hold together as libcdio needs them to,
// since it trusts them: all within the file and its buffer, one table of
// at most 99 tracks before anything that describes those tracks, nothing
// it would read past. Only the chunks that describe a data disc are taken.
bool sound_nrg_chunks(int fd, std::int64_t size, std::uint64_t from) {
  if (from >= static_cast<std::uint64_t>(size) || size - static_cast<std::int64_t>(from) > nrg_chunks_limit) {
    return false;
  }
  const auto length = static_cast<std::size_t>(size - static_cast<std::int64_t>(from));
  std::string bytes(length, '\0');
  if (!read_at(fd, bytes.data(), length, static_cast<std::int64_t>(from))) return false;
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t pos = 0;
  std::uint64_t tracks = 0;
  bool table = false;
  while (pos + 8 <= length) {
    const std::string_view id(bytes.data() + pos, 4);
    const std::uint64_t chunk = be32(at + pos + 4);
    if (chunk > length - pos - 8) return false;
    if (id == "END!") return table && tracks > 0;
    std::uint64_t entries = 0;
    if (id == "CUEX" || id == "CUES") {
      // Two entries a track, and two more around them.
      if (chunk % 16 != 0 || chunk / 8 < 4) return false;
      entries = (chunk / 8 - 2) / 2;
    } else if (id == "ETNF") {
      if (chunk % 20 != 0) return false;
      entries = chunk / 20;
    } else if (id == "ETN2") {
      if (chunk % 32 != 0) return false;
      entries = chunk / 32;
    } else if (id == "DAOX" || id == "DAOI") {
      // A head, then an entry for each track of the table.
      if (!table || chunk < 22 + tracks * (id == "DAOX" ? 42 : 30)) return false;
    } else if (id == "SINF" || id == "MTYP") {
      if (chunk != 4) return false;
    } else {
      return false;
    }
    if (entries > 0 || id == "CUEX" || id == "CUES" || id == "ETNF" || id == "ETN2") {
      if (table || entries == 0 || entries > most_tracks) return false;
      table = true;
      tracks = entries;
    }
    pos += 8 + static_cast<std::size_t>(chunk);
  }
  return false;
}

}  // namespace

DiscSheet examine_disc_file(int fd, std::int64_t size) {
  DiscSheet out;
  // An NRG image ends in a footer pointing at its chunks: "NER5" and a
  // 64-bit offset, or "NERO" and a 32-bit one. One whose chunks do not hold
  // together is no disc libcdio may be given.
  if (size >= 12) {
    unsigned char tail[12];
    if (read_at(fd, reinterpret_cast<char*>(tail), sizeof tail, size - 12)) {
      const bool v55 = std::memcmp(tail, "NER5", 4) == 0;
      const bool v50 = std::memcmp(tail + 4, "NERO", 4) == 0;
      if (v55 || v50) {
        out.kind = sound_nrg_chunks(fd, size, v55 ? be64(tail + 4) : be32(tail + 8)) ? DiscSheet::Kind::nrg
                                                                                   : DiscSheet::Kind::unsound;
        return out;
      }
    }
  }
  if (size <= 0 || size > sheet_limit) return out;
  std::string text(static_cast<std::size_t>(size), '\0');
  if (!read_at(fd, text.data(), text.size(), 0) || text.find('\0') != std::string::npos) return out;
  bool file = false, track = false, toc = false;
  int tracks = 0, files = 0;
  bool long_line = false;
  std::string_view all(text);
  if (all.starts_with("\xef\xbb\xbf")) all.remove_prefix(3);
  while (!all.empty()) {
    const std::size_t end = std::min(all.find_first_of("\r\n"), all.size());
    const std::string_view line = all.substr(0, end);
    all.remove_prefix(std::min(all.size(), end + 1));
    if (line.size() > longest_line) long_line = true;
    std::string_view rest;
    const std::string_view word = first_word(line, rest);
    if (word == "CD_DA" || word == "CD_ROM" || word == "CD_ROM_XA" || word == "CD_I" || word == "DATAFILE") {
      toc = true;
    } else if (word == "TRACK") {
      track = true;
      ++tracks;
    } else if (word == "FILE") {
      ++files;
      if (!file) out.data_file = file_argument(rest);
      file = true;
    }
  }
  if (toc && track) {
    out.kind = DiscSheet::Kind::toc;
  } else if (file && track && !out.data_file.empty()) {
    out.kind = DiscSheet::Kind::cue;
  }
  if (out.kind != DiscSheet::Kind::none && (tracks > most_tracks || files > most_tracks || long_line)) {
    out.kind = DiscSheet::Kind::unsound;
  }
  if (out.kind != DiscSheet::Kind::cue) out.data_file.clear();
  return out;
}

}  // namespace vlm::dos
