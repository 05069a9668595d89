#include "support/disc_forms.h"

#include <fstream>
#include <vector>

namespace vlm::test {

namespace {

constexpr std::size_t block = 2048;
constexpr std::size_t raw = 2352;

char bcd(unsigned v) { return static_cast<char>(((v / 10) << 4) | (v % 10)); }

// "mm:ss:ff" of a sector count, as a CUE sheet writes a time.
std::string msf(std::uint32_t sectors) {
  auto two = [](unsigned v) { return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10); };
  return two(sectors / 4500) + ":" + two(sectors / 75 % 60) + ":" + two(sectors % 75);
}

}  // namespace

bool write_raw_sectors(const std::filesystem::path& iso, const std::filesystem::path& bin, RawMode mode,
                       std::uint32_t lead_sectors) {
  std::ifstream in(iso, std::ios::binary);
  std::ofstream out(bin, std::ios::binary | std::ios::trunc);
  if (!in || !out) return false;
  const std::string silence(raw, '\0');
  for (std::uint32_t k = 0; k < lead_sectors; ++k) out.write(silence.data(), raw);
  std::vector<char> data(block);
  for (std::uint32_t lba = lead_sectors;; ++lba) {
    in.read(data.data(), block);
    if (in.gcount() == 0) break;
    std::string s(raw, '\0');
    for (int i = 1; i <= 10; ++i) s[static_cast<std::size_t>(i)] = '\xff';
    // The header's address counts the two seconds before the first sector.
    const unsigned address = lba + 150;
    s[12] = bcd(address / 4500);
    s[13] = bcd(address / 75 % 60);
    s[14] = bcd(address % 75);
    std::size_t at = 16;
    if (mode == RawMode::mode1) {
      s[15] = 1;
    } else {
      s[15] = 2;
      s[18] = s[22] = 0x08;  // the subheader, twice: a data sector of form 1
      at = 24;
    }
    s.replace(at, block, data.data(), static_cast<std::size_t>(in.gcount()));
    out.write(s.data(), raw);
  }
  return static_cast<bool>(out.flush());
}

std::string cue_sheet(const std::string& bin_name, RawMode mode, std::uint32_t lead_sectors) {
  const std::string data_mode = mode == RawMode::mode1 ? "MODE1/2352" : "MODE2/2352";
  std::string cue = "FILE \"" + bin_name + "\" BINARY\r\n";
  if (lead_sectors > 0) cue += "  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n";
  cue += std::string("  TRACK ") + (lead_sectors > 0 ? "02 " : "01 ") + data_mode + "\r\n";
  cue += "    INDEX 01 " + msf(lead_sectors) + "\r\n";
  return cue;
}

std::string toc_file(const std::string& bin_name, RawMode mode) {
  return std::string(mode == RawMode::mode1 ? "CD_ROM\n\nTRACK MODE1_RAW\n" : "CD_ROM_XA\n\nTRACK MODE2_RAW\n") +
         "DATAFILE \"" + bin_name + "\"\n";
}

std::string nrg_chunks(std::uint64_t sectors) {
  auto be = [](std::uint64_t v, int bytes) {
    std::string out;
    for (int k = bytes - 1; k >= 0; --k) out += static_cast<char>((v >> (8 * k)) & 0xff);
    return out;
  };
  // One entry: where the track starts in the file, its length in bytes,
  // its mode (0, MODE1), its first sector, and eight bytes unused.
  const std::string entry = be(0, 8) + be(sectors * raw, 8) + be(0, 4) + be(0, 4) + be(0, 8);
  return "ETN2" + be(entry.size(), 4) + entry + "END!" + be(0, 4);
}

bool write_nrg(const std::filesystem::path& iso, const std::filesystem::path& nrg, const std::string* chunks) {
  if (!write_raw_sectors(iso, nrg, RawMode::mode1)) return false;
  std::uint64_t sectors = std::filesystem::file_size(nrg) / raw;
  std::ofstream out(nrg, std::ios::binary | std::ios::app);
  // libcdio takes a length that is a whole number of 2048- or 2336-byte
  // blocks for such blocks: a track whose length is both is made longer.
  const std::string silence(raw, '\0');
  while (sectors % 128 == 0 || sectors % 146 == 0) {
    out.write(silence.data(), raw);
    ++sectors;
  }
  const std::uint64_t at = sectors * raw;
  out << (chunks != nullptr ? *chunks : nrg_chunks(sectors)) << "NER5";
  for (int k = 7; k >= 0; --k) out.put(static_cast<char>((at >> (8 * k)) & 0xff));
  return static_cast<bool>(out.flush());
}

}  // namespace vlm::test
