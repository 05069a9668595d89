// The image reader on damaged images: a sound image of a small tree, made
// once with xorriso (with Rock Ridge and Joliet records for libarchive to
// pass over), and the input's damage laid over it. Whatever the damage, the
// image either fails to open or gives an index that holds together, whose
// every file reads whole (exactly its length) or not at all.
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
#include <string>

#include "dos/image/iso_image.h"
#include "fuzz_check.h"

namespace {

namespace fs = std::filesystem;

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
  std::ifstream in(dir / "base.iso", std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove_all(dir);
  if (image.size() < 40000) std::abort();
  return image;
}

const std::string& base() {
  static const std::string image = make_base();
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string image = base();
  std::size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    const std::size_t at = (data[i] | (data[i + 1] << 8) | (data[i + 2] << 16)) % image.size();
    image[at] = static_cast<char>(data[i + 3]);
  }
  if (i < size) image.resize(std::min(image.size(), static_cast<std::size_t>(data[i]) * 2048));

  const int fd = ::memfd_create("iso-fuzz", MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::write(fd, image.data(), image.size()) == static_cast<ssize_t>(image.size()));
  vlm::dos::IsoImage::Options options;
  options.wanted = [](std::string_view path) { return path.size() % 2 == 0; };
  options.content_cap = 4000;
  vlm::dos::IsoImage::OpenError error = vlm::dos::IsoImage::OpenError::none;
  int error_number = 0;
  auto iso = vlm::dos::IsoImage::open("/proc/self/fd/" + std::to_string(fd), options, error, error_number);
  ::close(fd);
  if (!iso) {
    FUZZ_CHECK(error != vlm::dos::IsoImage::OpenError::none);
    return 0;
  }
  using Id = vlm::dos::IsoImage::Id;
  for (Id id = 0; id < iso->entry_count(); ++id) {
    FUZZ_CHECK(iso->is_directory(iso->parent(id)));
    if (iso->is_directory(id)) {
      for (Id child : iso->children(id)) {
        FUZZ_CHECK(iso->parent(child) == id);
        FUZZ_CHECK(iso->find(id, iso->name(child)) != vlm::dos::IsoImage::none);
      }
      FUZZ_CHECK(iso->contents(id) == nullptr);
      continue;
    }
    FUZZ_CHECK(iso->children(id).empty());
    const auto bytes = iso->contents(id);
    if (bytes) FUZZ_CHECK(static_cast<std::int64_t>(bytes->size()) == iso->size(id));
  }
  return 0;
}
