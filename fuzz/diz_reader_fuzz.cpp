// The description reader on damaged archives and hostile descriptions.
// Input: the first byte picks a sound archive of one format (ZIP packed and
// stored, 7z, LHA, CAB, RAR), the input itself taken as an archive, or the
// input put into a ZIP as its FILE_ID.DIZ. For a sound archive the rest is
// damage laid over it: groups of three bytes, an offset (two bytes, little
// endian, modulo the size) and the byte to put there; one byte left over
// cuts it to that many 64ths. Whatever the bytes, the read ends within the
// limits, gives text only when it found a description, and that text made
// one line holds no control byte and no run of blanks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "diz/archive_diz.h"
#include "diz/diz_text.h"
#include "fuzz_check.h"
#include "testkit/archive_maker.h"

namespace {

using vlm::test::Member;

std::vector<Member> members() {
  std::string noise(3000, '\0');
  std::uint32_t x = 7;
  for (char& c : noise) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return {{"DESC.SDI", "An older description\r\n"},
          {"GAME.EXE", noise},
          {"DOCS/FILE_ID.DIZ", "not this one"},
          {"FILE_ID.DIZ", "\x1B[1;33m\xC9\xCD Super Game \xCD\xBB\x1B[0m\r\n\tv1.0\r\n\r\n  by Someone\x1A"}};
}

const std::vector<std::string>& bases() {
  static const std::vector<std::string> all = [] {
    const std::vector<Member> m = members();
    return std::vector<std::string>{vlm::test::make_zip(m), vlm::test::make_zip(m, vlm::test::Packing::store),
                                    vlm::test::make_7z(m),  vlm::test::make_lha(m),
                                    vlm::test::make_cab(m), vlm::test::make_rar(m)};
  }();
  return all;
}

void check_line(const std::string& text) {
  const std::string line = vlm::diz::diz_one_line(text);
  FUZZ_CHECK(line.size() <= text.size());
  FUZZ_CHECK(line.empty() || (line.front() != ' ' && line.back() != ' '));
  FUZZ_CHECK(line.find("  ") == std::string::npos);
  for (unsigned char c : line) FUZZ_CHECK(c >= 0x20 && c != 0x7F);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t pick = data[0] % (bases().size() + 2);
  std::string archive;
  bool diz_is_input = false;
  if (pick < bases().size()) {
    archive = bases()[pick];
    std::size_t i = 0;
    for (; i + 3 <= rest.size(); i += 3) {
      const std::size_t at = (static_cast<unsigned char>(rest[i]) | (static_cast<unsigned char>(rest[i + 1]) << 8)) %
                             archive.size();
      archive[at] = rest[i + 2];
    }
    if (i < rest.size()) archive.resize(archive.size() * (static_cast<unsigned char>(rest[i]) % 64) / 64);
  } else if (pick == bases().size()) {
    archive = rest;
  } else {
    archive = vlm::test::make_zip({{"FILE_ID.DIZ", rest}});
    diz_is_input = true;
  }

  vlm::dos::File file = vlm::dos::detail::open_bytes(archive);
  FUZZ_CHECK(file.is_open());
  vlm::diz::DizLimits limits;
  limits.text_bytes = 4096;
  const vlm::diz::DizRead read = vlm::diz::read_diz(file, limits);
  FUZZ_CHECK(read.text.size() <= limits.text_bytes);
  if (read.outcome != vlm::diz::DizOutcome::found) FUZZ_CHECK(read.text.empty());
  if (diz_is_input) {
    FUZZ_CHECK(read.outcome == vlm::diz::DizOutcome::found);
    FUZZ_CHECK(read.text == rest.substr(0, limits.text_bytes));
  }
  check_line(read.text);
  check_line(rest);
  return 0;
}
