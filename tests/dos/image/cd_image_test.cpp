// The image reader: an image's primary tree read one directory at a time,
// kept contents, and images that are not what they seem or change under it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dos/image/image_open.h"
#include "support/iso_fixture.h"
#include "support/test_machine.h"

namespace vlm::test {
namespace {

namespace fs = std::filesystem;
using dos::ImageDirectory;
using dos::ImageEntry;
using dos::ImageError;
using dos::ImageIndex;

std::string pattern_bytes(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xff);
  return s;
}

bool is_descr(std::string_view path) {
  return path == "FILES.BBS" || path.ends_with("/FILES.BBS");
}

// Every entry below `dir` as "PATH SIZE" lines, directories with a "/", in
// the directories' order; a directory met twice (a loop) is not entered
// again.
void dump(ImageIndex& image, const ImageEntry& dir, const std::string& prefix, std::string& out,
          std::set<std::uint32_t>& seen) {
  if (!seen.insert(dir.extent).second) return;
  const auto listing = image.directory(dir);
  if (!listing) {
    out += prefix + "(unreadable)\n";
    return;
  }
  for (const ImageEntry& e : listing->entries()) {
    const std::string path = prefix + std::string(listing->name(e));
    if (e.directory) {
      out += path + "/\n";
      dump(image, e, path + "/", out, seen);
    } else {
      out += path + " " + std::to_string(e.size) + "\n";
    }
  }
}
std::string dump(ImageIndex& image) {
  std::string out;
  std::set<std::uint32_t> seen;
  dump(image, image.root(), "", out, seen);
  return out;
}

// The entry a "/"-separated path names, nothing when it names nothing.
std::optional<ImageEntry> lookup(ImageIndex& image, std::string_view path) {
  ImageEntry at = image.root();
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const auto listing = image.directory(at);
    const ImageEntry* found = listing ? listing->find(path.substr(0, slash)) : nullptr;
    if (found == nullptr) return std::nullopt;
    at = *found;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return at;
}

class CdImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp.write("tree/FILES.BBS", "ROOT.TXT  the root\r\n");
    tmp.write("tree/ROOT.TXT", "root");
    tmp.write("tree/GAMES/FILES.BBS", "GAME.ZIP  a game\r\n");
    tmp.write("tree/GAMES/GAME.ZIP", game);
    tmp.write("tree/GAMES/noext", "z");
    tmp.write("tree/GAMES/EMPTY.TXT", "");
    tmp.write("tree/GAMES/SUB/readme.txt", "read me\r\n");
    tmp.write("tree/Long_directory_name/a_very_long_file_name.text", "long");
  }

  std::unique_ptr<ImageIndex> open(const fs::path& image, dos::ImageOptions options = {}) {
    if (!options.wanted) options.wanted = is_descr;
    int err = 0;
    return dos::open_image(image.string(), std::move(options), error, err);
  }
  std::string text(ImageIndex& image, std::string_view path) {
    const std::optional<ImageEntry> e = lookup(image, path);
    if (!e) return "(none)";
    auto bytes = image.contents(*e, path);
    return bytes ? *bytes : "(failed)";
  }
  // What a read of a file's first bytes in place gives; -2 when no such file.
  std::int64_t piece(ImageIndex& image, std::string_view path) {
    const std::optional<ImageEntry> e = lookup(image, path);
    char bytes[16];
    return e ? image.read_at(*e, 0, bytes, sizeof bytes) : -2;
  }
  fs::path made(IsoFlavour flavour) {
    const fs::path image = tmp.path / (flavour == IsoFlavour::plain ? "plain.iso" : "rj.iso");
    EXPECT_TRUE(make_iso(tmp.path / "tree", image, flavour));
    return image;
  }

  TempDir tmp;
  const std::string game = pattern_bytes(70000, 1);
  ImageError error = ImageError::none;
};

TEST_F(CdImageTest, TreeHoldsThePrimaryNamesOfEitherFlavour) {
  const std::string plain_tree =
      "FILES.BBS 20\n"
      "GAMES/\n"
      "GAMES/EMPTY.TXT 0\n"
      "GAMES/FILES.BBS 18\n"
      "GAMES/GAME.ZIP 70000\n"
      "GAMES/NOEXT 1\n"
      "GAMES/SUB/\n"
      "GAMES/SUB/README.TXT 9\n"
      "LONG_DIR/\n"
      "LONG_DIR/A_VERY_L.TEX 4\n"
      "ROOT.TXT 4\n";
  // Rock Ridge and Joliet would give the tree's own mixed-case long names.
  const std::string rock_joliet_tree =
      "FILES.BBS 20\n"
      "GAMES/\n"
      "GAMES/EMPTY.TXT 0\n"
      "GAMES/FILES.BBS 18\n"
      "GAMES/GAME.ZIP 70000\n"
      "GAMES/NOEXT 1\n"
      "GAMES/SUB/\n"
      "GAMES/SUB/README.TXT 9\n"
      "LONG_DIRECTORY_NAME/\n"
      "LONG_DIRECTORY_NAME/A_VERY_LONG_FILE_NAME.TEXT 4\n"
      "ROOT.TXT 4\n";
  for (auto [flavour, expected] : {std::pair{IsoFlavour::plain, plain_tree},
                                   std::pair{IsoFlavour::rock_joliet, rock_joliet_tree}}) {
    auto image = open(made(flavour));
    ASSERT_TRUE(image) << static_cast<int>(error);
    EXPECT_EQ(dump(*image), expected);
    EXPECT_EQ(text(*image, "GAMES/SUB/README.TXT"), "read me\r\n");
    EXPECT_TRUE(text(*image, "GAMES/GAME.ZIP") == game);
  }
}

TEST_F(CdImageTest, FindMatchesExactlyFirstThenIgnoringCase) {
  auto image = open(made(IsoFlavour::plain));
  ASSERT_TRUE(image);
  const auto root = image->directory(image->root());
  ASSERT_TRUE(root);
  const ImageEntry* games = root->find("GAMES");
  ASSERT_NE(games, nullptr);
  EXPECT_EQ(root->find("games"), games);
  EXPECT_EQ(root->find("GaMeS"), games);
  const auto in_games = image->directory(*games);
  ASSERT_TRUE(in_games);
  ASSERT_NE(in_games->find("game.zip"), nullptr);
  EXPECT_EQ(in_games->name(*in_games->find("game.zip")), "GAME.ZIP");
  EXPECT_EQ(in_games->find("GAME.ZI"), nullptr);
  EXPECT_EQ(in_games->find("GAME.ZIPX"), nullptr);
  EXPECT_EQ(image->directory(*in_games->find("GAME.ZIP")), nullptr);
}

// Other mastering tools leave versions other than ";1", and a point before
// them.
TEST_F(CdImageTest, VersionSuffixAndTrailingPointAreRemoved) {
  const fs::path path = made(IsoFlavour::plain);
  std::string bytes = read_file(path);
  for (auto [from, to] : {std::pair{std::string("NOEXT.;1"), std::string("NOEXT.;3")},
                          std::pair{std::string("README.TXT;1"), std::string("README.TXT;2")}}) {
    const std::size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    bytes.replace(at, from.size(), to);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  auto image = open(path);
  ASSERT_TRUE(image);
  EXPECT_EQ(text(*image, "GAMES/NOEXT"), "z");
  EXPECT_EQ(text(*image, "GAMES/SUB/README.TXT"), "read me\r\n");
}

// A wanted file is read from the image once and then kept, within the cap;
// any other file is read each time it is asked for.
TEST_F(CdImageTest, WantedContentsAreKeptOthersReadAgain) {
  dos::ImageOptions options;
  options.content_cap = 30;
  auto image = open(made(IsoFlavour::plain), options);
  ASSERT_TRUE(image);
  dump(*image);  // the directories held, so that only contents are read below
  auto read_cost = [&](std::string_view path, std::string_view expected) {
    const std::uint64_t before = image->stats().bytes_read;
    EXPECT_EQ(text(*image, path), expected) << path;
    return image->stats().bytes_read - before;
  };
  EXPECT_EQ(read_cost("GAMES/FILES.BBS", "GAME.ZIP  a game\r\n"), 2048u);
  EXPECT_EQ(read_cost("GAMES/FILES.BBS", "GAME.ZIP  a game\r\n"), 0u);
  EXPECT_EQ(image->stats().kept_bytes, 18u);
  EXPECT_EQ(read_cost("GAMES/GAME.ZIP", game), 35u * 2048);
  EXPECT_EQ(read_cost("GAMES/GAME.ZIP", game), 35u * 2048);
  // The root's takes the room of the one kept before: the cap holds.
  EXPECT_EQ(read_cost("FILES.BBS", "ROOT.TXT  the root\r\n"), 2048u);
  EXPECT_EQ(image->stats().kept_bytes, 20u);
  EXPECT_EQ(read_cost("FILES.BBS", "ROOT.TXT  the root\r\n"), 0u);
  EXPECT_EQ(read_cost("GAMES/FILES.BBS", "GAME.ZIP  a game\r\n"), 2048u);

  // A choice made later is followed from then on.
  image->set_wanted([](std::string_view path) { return path.ends_with(".TXT"); });
  EXPECT_EQ(read_cost("ROOT.TXT", "root"), 2048u);
  EXPECT_EQ(read_cost("ROOT.TXT", "root"), 0u);
  EXPECT_EQ(read_cost("GAMES/EMPTY.TXT", ""), 0u);
}

TEST_F(CdImageTest, FileLargerThanTheLimitIsNotRead) {
  dos::ImageOptions options;
  options.file_limit = 69999;
  auto image = open(made(IsoFlavour::plain), options);
  ASSERT_TRUE(image);
  EXPECT_EQ(text(*image, "GAMES/GAME.ZIP"), "(failed)");
  EXPECT_EQ(text(*image, "ROOT.TXT"), "root");
}

TEST_F(CdImageTest, PiecesOfAFileAreReadFromTheBlocksTheyLieIn) {
  dos::ImageOptions options;
  options.file_limit = 1000;  // too large to be read whole, not in pieces
  auto image = open(made(IsoFlavour::plain), options);
  ASSERT_TRUE(image);
  const std::optional<ImageEntry> e = lookup(*image, "GAMES/GAME.ZIP");
  ASSERT_TRUE(e);
  EXPECT_EQ(image->contents(*e, "GAMES/GAME.ZIP"), nullptr);
  struct Case {
    std::uint64_t offset;
    std::size_t n;
    std::size_t got;
    std::uint64_t blocks;  // read from the image for it
  };
  const std::vector<Case> cases = {
      {0, 10, 10, 1},           {2040, 20, 20, 2},        {2048, 4096, 4096, 2},
      {100, 10000, 10000, 5},   {69990, 100, 10, 1},      {70000, 5, 0, 0},
      {0, 70000, 70000, 35},    {68000, 4096, 2000, 2},
  };
  for (const Case& c : cases) {
    std::string out(c.n, '\xEE');
    const std::uint64_t before = image->stats().bytes_read;
    EXPECT_EQ(image->read_at(*e, c.offset, out.data(), c.n), static_cast<std::int64_t>(c.got)) << c.offset;
    EXPECT_EQ(image->stats().bytes_read - before, c.blocks * 2048) << c.offset;
    EXPECT_EQ(out.substr(0, c.got), game.substr(std::min<std::size_t>(c.offset, game.size()), c.got)) << c.offset;
    EXPECT_EQ(out.substr(c.got), std::string(c.n - c.got, '\xEE')) << c.offset;
  }
  char one = 0;
  EXPECT_EQ(image->read_at(image->root(), 0, &one, 1), -1);
}

TEST_F(CdImageTest, WhatIsNoSoundImageFailsToOpenWithItsReason) {
  const std::string good = read_file(made(IsoFlavour::plain));
  struct Case {
    const char* what;
    std::string bytes;
    ImageError error;
    const char* reason;
  };
  std::string bad_tree = good;
  // The root directory's extent, then the sector after it, made noise.
  for (std::size_t i = 18 * 2048; i < 24 * 2048; ++i) bad_tree[i] = static_cast<char>(i * 37);
  std::string no_descriptor = good;
  no_descriptor.replace(32769, 5, "CD002");
  const std::vector<Case> cases = {
      {"empty file", "", ImageError::not_cd_image, "not a CD image"},
      {"text file", "This is a text file, not a CD.\r\n", ImageError::not_cd_image, "not a CD image"},
      {"other signature", no_descriptor, ImageError::not_cd_image, "not a CD image"},
      {"cut after the descriptors", good.substr(0, 40000), ImageError::cut_short, "image cut short"},
      {"cut in the data", good.substr(0, good.size() - 4096), ImageError::cut_short, "image cut short"},
      {"noise for a tree", bad_tree, ImageError::damaged, "damaged image"},
  };
  for (const Case& c : cases) {
    const fs::path path = tmp.path / "bad.iso";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_EQ(open(path), nullptr) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(dos::image_reason(error, 0), c.reason) << c.what;
  }
  int err = 0;
  EXPECT_EQ(dos::open_image((tmp.path / "missing.iso").string(), {}, error, err), nullptr);
  EXPECT_EQ(error, ImageError::unreadable);
  EXPECT_EQ(dos::image_reason(error, err), "no such file or directory");
  EXPECT_EQ(dos::open_image((tmp.path / "tree").string(), {}, error, err), nullptr);
  EXPECT_EQ(error, ImageError::unreadable);
  EXPECT_EQ(dos::image_reason(error, err), "is a directory");
}

// Noise anywhere in the tree: the image opens or not, but never a crash, and
// every file it then gives is whole.
TEST_F(CdImageTest, DamagedTreesNeverGiveAPartialFile) {
  const std::string good = read_file(made(IsoFlavour::rock_joliet));
  const fs::path path = tmp.path / "noisy.iso";
  for (std::size_t at = 16 * 2048; at < 40 * 2048 && at < good.size(); at += 173) {
    std::string bytes = good;
    for (std::size_t i = at; i < at + 40 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    auto image = open(path);
    if (!image) continue;
    std::set<std::uint32_t> seen;
    std::vector<ImageEntry> dirs{image->root()};
    while (!dirs.empty()) {
      const ImageEntry dir = dirs.back();
      dirs.pop_back();
      if (!seen.insert(dir.extent).second) continue;
      const auto listing = image->directory(dir);
      if (!listing) continue;
      for (const ImageEntry& e : listing->entries()) {
        if (e.directory) {
          dirs.push_back(e);
          continue;
        }
        auto contents = image->contents(e, listing->name(e));
        if (contents) {
          EXPECT_EQ(contents->size(), e.size) << at;
        }
      }
    }
  }
}

// What opening an image in a child process gave, and how far the child's
// peak resident size grew meanwhile.
struct ChildOpen {
  bool opened = true;
  ImageError error = ImageError::none;
  long grown_kib = -1;
};

ChildOpen open_in_child(const fs::path& image, dos::ImageOptions options = {}) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    rusage before {}, after {};
    ::getrusage(RUSAGE_SELF, &before);
    ChildOpen out;
    int err = 0;
    out.opened = dos::open_image(image.string(), std::move(options), out.error, err) != nullptr;
    ::getrusage(RUSAGE_SELF, &after);
    out.grown_kib = after.ru_maxrss - before.ru_maxrss;
    const bool sent = ::write(pipe_fds[1], &out, sizeof out) == static_cast<ssize_t>(sizeof out);
    ::_exit(sent ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  ChildOpen got;
  const bool received = pid > 0 && ::read(pipe_fds[0], &got, sizeof got) == static_cast<ssize_t>(sizeof got);
  ::close(pipe_fds[0]);
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  return received && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? got : ChildOpen{};
}

// Damage laid over an image as the image fuzz target lays it: four bytes an
// offset (three, little endian, modulo the size) and the byte to put there;
// one byte left over cuts the image to that many sectors.
std::string damaged(std::string image, const std::string& input) {
  std::size_t i = 0;
  for (; i + 4 <= input.size(); i += 4) {
    const auto b = [&](std::size_t k) { return static_cast<std::size_t>(static_cast<unsigned char>(input[i + k])); };
    image[(b(0) | b(1) << 8 | b(2) << 16) % image.size()] = input[i + 3];
  }
  if (i < input.size()) {
    image.resize(std::min(image.size(), static_cast<std::size_t>(static_cast<unsigned char>(input[i])) * 2048));
  }
  return image;
}

// The root directory's length in the primary descriptor made larger than
// the volume: read at its word, it would take that much of the file into
// memory, and a length that stays within the file would even open, with a
// tree of padding. Each image is refused as damaged, within little memory,
// whatever lies after the volume.
TEST_F(CdImageTest, DirectoryLengthsPastTheVolumeFailWithoutReadingThem) {
  const std::string good = read_file(made(IsoFlavour::rock_joliet));
  const std::size_t length_at = 16 * 2048 + 156 + 10;  // the root record's length, little endian
  auto with_root_length = [&](std::uint32_t length) {
    std::string bytes = good;
    for (int k = 0; k < 4; ++k) bytes[length_at + k] = static_cast<char>(length >> (8 * k));
    return bytes;
  };
  constexpr std::uintmax_t padded = std::uintmax_t{256} << 20;
  struct Case {
    const char* what;
    std::string bytes;
    std::uintmax_t file_size;  // a sparse tail beyond the volume up to this
  };
  // The fuzz target's crash inputs, over the fuzz target's own base image.
  fs::remove_all(tmp.path / "tree");
  tmp.write("tree/FILES.BBS", "GAME.ZIP  a game\r\n");
  tmp.write("tree/GAMES/FILES.BBS", std::string(3000, 'g'));
  tmp.write("tree/GAMES/GAME.ZIP", std::string(5000, 'z'));
  tmp.write("tree/GAMES/ARCADE/PAC.ZIP", "pac");
  tmp.write("tree/Long_directory_name/a_very_long_file_name.text", "long");
  tmp.write("tree/EMPTY.TXT", "");
  const std::string fuzz_base = read_file(made(IsoFlavour::rock_joliet));
  const fs::path seeds = fs::path(VELMORA_SOURCE_DIR) / "fuzz" / "corpus" / "iso_image";
  const std::vector<Case> cases = {
      {"root length 0xff......, file of 256 MiB", with_root_length(0xff000000u | (good[length_at] & 0xff)), padded},
      {"root length 200 MiB, within a file of 256 MiB", with_root_length(200u << 20), padded},
      {"root length one byte past the volume", with_root_length(static_cast<std::uint32_t>(good.size())), 0},
      {"fuzz input root-length-ff", damaged(fuzz_base, read_file(seeds / "root-length-ff")), 0},
      {"fuzz input root-length-a8", damaged(fuzz_base, read_file(seeds / "root-length-a8")), 0},
  };
  ASSERT_FALSE(read_file(seeds / "root-length-ff").empty());
  for (const Case& c : cases) {
    const fs::path path = tmp.path / "bad.iso";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    if (c.file_size > c.bytes.size()) fs::resize_file(path, c.file_size);
    const ChildOpen got = open_in_child(path);
    EXPECT_FALSE(got.opened) << c.what;
    EXPECT_EQ(got.error, ImageError::damaged) << c.what;
    EXPECT_GE(got.grown_kib, 0) << c.what;
    EXPECT_LT(got.grown_kib, 16 * 1024) << c.what;
  }
}

// A directory whose records take more than the limit (here about 300 KB
// against 64 KiB) has a damaged length: it is not read, and the rest of the
// tree still is.
TEST_F(CdImageTest, DirectoryLargerThanTheLimitIsNotRead) {
  for (int i = 0; i < 6000; ++i) tmp.write("tree/BIG/F" + std::to_string(10000 + i) + ".TXT", "");
  const fs::path image = made(IsoFlavour::plain);
  dos::ImageOptions options;
  options.directory_limit = 64 * 1024;
  auto limited = open(image, options);
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->directory(*lookup(*limited, "BIG")), nullptr);
  EXPECT_EQ(text(*limited, "GAMES/FILES.BBS"), "GAME.ZIP  a game\r\n");
  options.directory_limit = 1 << 20;
  auto whole = open(image, options);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->directory(*lookup(*whole, "BIG"))->entries().size(), 6000u);
}

// A record whose length is zero ends its sector's records, as the
// standard has it; one whose length is far too large swallows the records
// after it. Either way the next sector's records are read.
TEST_F(CdImageTest, ARecordOfAWrongLengthLosesOnlyItsSectorsRecords) {
  for (int i = 0; i < 80; ++i) tmp.write("tree/BIG/F" + std::to_string(10000 + i) + ".TXT", "");
  const std::string good = read_file(made(IsoFlavour::plain));
  // Before the name: the volume sequence number and the name's length.
  const std::size_t fifth = good.find(std::string("\x01\x00\x00\x01\x0c" "F10004.TXT;1", 17));
  ASSERT_NE(fifth, std::string::npos);
  const std::size_t record = fifth - 28;
  // The first sector holds F10000 to F10042, after the directory's own
  // records.
  for (auto [length, kept] : {std::pair{'\0', "F10003.TXT F10043.TXT"}, std::pair{'\xff', "F10004.TXT F10043.TXT"}}) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(length)));
    std::string bytes = good;
    bytes[record] = length;
    const fs::path path = tmp.path / "short.iso";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    auto image = open(path);
    ASSERT_TRUE(image);
    const auto big = image->directory(*lookup(*image, "BIG"));
    ASSERT_TRUE(big);
    std::string names;
    for (const ImageEntry& e : big->entries()) names += std::string(big->name(e)) + " ";
    EXPECT_NE(names.find(kept), std::string::npos) << names;
    EXPECT_TRUE(names.ends_with("F10079.TXT ")) << names;
  }
}

class ChangedImage : public CdImageTest {
 protected:
  void SetUp() override {
    CdImageTest::SetUp();
    path = made(IsoFlavour::plain);
    // An old time, so that writing it now is seen even on a coarse clock.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    image = open(path);
    ASSERT_TRUE(image);
  }
  fs::path path;
  std::unique_ptr<ImageIndex> image;
};

TEST_F(ChangedImage, TruncatedInPlaceReadsFail) {
  fs::resize_file(path, 40000);
  EXPECT_FALSE(image->unchanged());
  EXPECT_EQ(text(*image, "GAMES/GAME.ZIP"), "(failed)");
  EXPECT_EQ(text(*image, "GAMES/FILES.BBS"), "(failed)");
  EXPECT_EQ(piece(*image, "GAMES/GAME.ZIP"), -1);
}

TEST_F(ChangedImage, OverwrittenInPlaceReadsFail) {
  std::string bytes = read_file(path);
  const std::size_t at = bytes.find(game.substr(0, 64));
  ASSERT_NE(at, std::string::npos);
  bytes[at] = static_cast<char>(bytes[at] ^ 1);
  {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  EXPECT_FALSE(image->unchanged());
  EXPECT_EQ(text(*image, "GAMES/GAME.ZIP"), "(failed)");
  EXPECT_EQ(text(*image, "FILES.BBS"), "(failed)");
  EXPECT_EQ(piece(*image, "GAMES/GAME.ZIP"), -1);
}

TEST_F(ChangedImage, ReplacedByRenameReadsStayOnTheOld) {
  tmp.write("tree/GAMES/GAME.ZIP", "another game");
  const fs::path other = tmp.path / "other.iso";
  ASSERT_TRUE(make_iso(tmp.path / "tree", other, IsoFlavour::plain));
  fs::rename(other, path);
  EXPECT_TRUE(image->unchanged());
  EXPECT_TRUE(text(*image, "GAMES/GAME.ZIP") == game);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_NE(dos::identity_of(st), image->identity());
}

}  // namespace
}  // namespace vlm::test
