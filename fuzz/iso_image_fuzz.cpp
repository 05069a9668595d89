// The image reader on damaged images, in every form it reads: a sound image
// of a small tree, made once with xorriso (with Rock Ridge and Joliet
// records to pass over), and the input's damage laid over it; the damaged
// image is then read as a plain image, as raw MODE1/2352 sectors, as raw
// MODE2/2352 sectors through a CUE sheet, and as an NRG image, the same
// damage laid over the sheet and the NRG image's chunks. Whatever the damage, an image either fails to open with a reason
// or gives a tree whose every file reads whole (exactly its length) or not
// at all.
//
// Input: groups of four bytes, an offset into the image (three bytes, little
// endian, taken modulo its size) and the byte to put there; one byte left
// over cuts the image to that many sectors.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "dos/image/image_open.h"
#include "fuzz_check.h"
#include "support/disc_forms.h"

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string make_base() {
  char pattern[] = "/tmp/velmora-iso-fuzz-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) std::abort();
  const fs::path dir = pattern;
  auto put = [&](const std::string& relative, const std::string& bytes) {
    fs::create_directories((dir / "tree" / relative).parent_path());
    std::ofstream(dir / "tree" / relative, std::ios::binary) << bytes;
  };
  put("FILES.BBS", "GAME.ZIP  a game\r\n");
  put("GAMES/FILES.BBS", std::string(3000, 'g'));
  put("GAMES/GAME.ZIP", std::string(5000, 'z'));
  put("GAMES/ARCADE/PAC.ZIP", "pac");
  put("Long_directory_name/a_very_long_file_name.text", "long");
  put("EMPTY.TXT", "");
  const std::string command = "xorriso -as mkisofs -R -J -iso-level 2 -o '" + (dir / "base.iso").string() + "' '" +
                              (dir / "tree").string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) std::abort();
  std::string image = read_all(dir / "base.iso");
  fs::remove_all(dir);
  if (image.size() < 40000) std::abort();
  return image;
}

const std::string& base() {
  static const std::string image = make_base();
  return image;
}

std::string damaged(std::string bytes, const std::uint8_t* data, std::size_t size, bool cut) {
  if (bytes.empty()) return bytes;
  std::size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    const std::size_t at = (data[i] | (data[i + 1] << 8) | (data[i + 2] << 16)) % bytes.size();
    bytes[at] = static_cast<char>(data[i + 3]);
  }
  if (cut && i < size) bytes.resize(std::min(bytes.size(), static_cast<std::size_t>(data[i]) * 2048));
  return bytes;
}

int memory_file(const std::string& bytes) {
  const int fd = ::memfd_create("image-fuzz", MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  return fd;
}

std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Reads every directory once and every file, checking what it gives.
void read_whole(const std::string& path) {
  vlm::dos::ImageOptions options;
  options.wanted = [](std::string_view p) { return p.size() % 2 == 0; };
  options.content_cap = 4000;
  vlm::dos::ImageError error = vlm::dos::ImageError::none;
  int error_number = 0;
  auto image = vlm::dos::open_image(path, options, error, error_number);
  if (!image) {
    FUZZ_CHECK(error != vlm::dos::ImageError::none);
    FUZZ_CHECK(!vlm::dos::image_reason(error, error_number).empty());
    return;
  }
  std::set<std::uint32_t> seen;
  std::vector<vlm::dos::ImageEntry> dirs{image->root()};
  while (!dirs.empty()) {
    const vlm::dos::ImageEntry dir = dirs.back();
    dirs.pop_back();
    if (!seen.insert(dir.extent).second) continue;
    const auto listing = image->directory(dir);
    if (!listing) continue;
    for (const vlm::dos::ImageEntry& e : listing->entries()) {
      FUZZ_CHECK(listing->find(listing->name(e)) != nullptr);
      if (e.directory) {
        dirs.push_back(e);
        FUZZ_CHECK(image->contents(e, listing->name(e)) == nullptr);
        continue;
      }
      const auto bytes = image->contents(e, listing->name(e));
      if (bytes) FUZZ_CHECK(bytes->size() == e.size);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string image = damaged(base(), data, size, true);

  const int iso = memory_file(image);
  read_whole(fd_path(iso));
  ::close(iso);

  // The raw forms, written from the damaged image through a file.
  char pattern[] = "/tmp/velmora-iso-fuzz-XXXXXX";
  FUZZ_CHECK(::mkdtemp(pattern) != nullptr);
  const fs::path dir = pattern;
  std::ofstream(dir / "disc.iso", std::ios::binary) << image;
  FUZZ_CHECK(vlm::test::write_raw_sectors(dir / "disc.iso", dir / "mode1.bin", vlm::test::RawMode::mode1));
  read_whole((dir / "mode1.bin").string());
  FUZZ_CHECK(vlm::test::write_raw_sectors(dir / "disc.iso", dir / "mode2.bin", vlm::test::RawMode::mode2_form1));
  std::ofstream(dir / "sheet", std::ios::binary)
      << damaged(vlm::test::cue_sheet("mode2.bin", vlm::test::RawMode::mode2_form1), data, size, false);
  read_whole((dir / "sheet").string());
  // An NRG image of the raw sectors, the damage laid over its chunks too.
  const std::uint64_t sectors = (image.size() + 2047) / 2048;
  const std::string chunks = damaged(vlm::test::nrg_chunks(sectors + 1), data, size, false);
  FUZZ_CHECK(vlm::test::write_nrg(dir / "disc.iso", dir / "disc.nrg", &chunks));
  read_whole((dir / "disc.nrg").string());
  fs::remove_all(dir);
  return 0;
}
