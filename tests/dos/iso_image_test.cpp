// The image reader: the index of an image's primary tree, kept and fetched
// contents, and images that are not what they seem or change under it.
#include "dos/iso_image.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/iso_fixture.h"
#include "support/test_machine.h"

namespace vlm::test {
namespace {

namespace fs = std::filesystem;
using dos::IsoImage;

// Since 131 is odd, i * 131 alone would repeat after 256 bytes; the i / 251 term shifts each
// stretch. With seed 1, byte 0 is 7 but byte 256 is 8, so data taken from the wrong block doesn't
// compare equal.
std::string pattern_bytes(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xff);
  return s;
}

bool is_descr(std::string_view path) {
  // The root's own file has no slash before it, hence two tests. Keeping the slash in the suffix
  // stops a name such as "XFILES.BBS" from matching.
  return path == "FILES.BBS" || path.ends_with("/FILES.BBS");
}

// Every entry below `dir` as "PATH SIZE" lines, directories with a "/", in
// the index's order.
void dump(const IsoImage& image, IsoImage::Id dir, const std::string& prefix, std::string& out) {
  for (IsoImage::Id id : image.children(dir)) {
    const std::string path = prefix + std::string(image.name(id));
    if (image.is_directory(id)) {
      out += path + "/\n";
      // Descends right after the directory's own line, so its entries come before its next
      // sibling.
      dump(image, id, path + "/", out);
    } else {
      out += path + " " + std::to_string(image.size(id)) + "\n";
    }
  }
}

// The entry a "/"-separated path names, `none` when it names nothing.
IsoImage::Id lookup(const IsoImage& image, std::string_view path) {
  // An empty path gives the root. A path through a missing name stops at the first failed find, so
  // `none` is never searched in.
  IsoImage::Id at = IsoImage::root;
  while (!path.empty() && at != IsoImage::none) {
    const std::size_t slash = path.find('/');
    // Without a slash, `slash` is npos and substr takes all that remains. "GAMES/SUB/README.TXT"
    // takes three finds: GAMES, SUB, README.TXT.
    at = image.find(at, path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return at;
}

// Writes a fresh tree for each test but builds no image, so a test may alter the tree before it
// calls made(). Expected sizes and byte counts in the tests come from these files.
class IsoImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 20 bytes here and 18 in GAMES/FILES.BBS: together the 38 kept bytes that a later test
    // expects.
    tmp.write("tree/FILES.BBS", "ROOT.TXT  the root\r\n");
    tmp.write("tree/ROOT.TXT", "root");
    tmp.write("tree/GAMES/FILES.BBS", "GAME.ZIP  a game\r\n");
    tmp.write("tree/GAMES/GAME.ZIP", game);
    tmp.write("tree/GAMES/noext", "z");
    tmp.write("tree/GAMES/EMPTY.TXT", "");
    tmp.write("tree/GAMES/SUB/readme.txt", "read me\r\n");
    tmp.write("tree/Long_directory_name/a_very_long_file_name.text", "long");
  }

  // Returns null on failure and leaves the reason in `error`, which the next call may overwrite.
  // Options without a `wanted` test get the description files.
  std::unique_ptr<IsoImage> open(const fs::path& image, IsoImage::Options options = {}) {
    if (!options.wanted) options.wanted = is_descr;
    int err = 0;
    return IsoImage::open(image.string(), std::move(options), error, err);
  }
  // Two different words keep a name that isn't in the index apart from contents that could not be
  // given; an empty file gives "" and is neither. A directory would give "(failed)", as its
  // contents are null.
  std::string text(IsoImage& image, std::string_view path) {
    const IsoImage::Id id = lookup(image, path);
    if (id == IsoImage::none) return "(none)";
    auto bytes = image.contents(id);
    return bytes ? *bytes : "(failed)";
  }
  fs::path made(IsoFlavour flavour) {
    const fs::path image = tmp.path / (flavour == IsoFlavour::plain ? "plain.iso" : "rj.iso");
    // EXPECT, as gtest's ASSERT macros need a function returning void. After a failure here the
    // test goes on with the path.
    EXPECT_TRUE(make_iso(tmp.path / "tree", image, flavour));
    return image;
  }

  TempDir tmp;
  const std::string game = pattern_bytes(70000, 1);
  IsoImage::OpenError error = IsoImage::OpenError::none;
};

TEST_F(IsoImageTest, IndexHoldsThePrimaryNamesOfEitherFlavour) {
  // Names here are upper-cased and cut to eight and three characters: "a_very_long_file_name.text"
  // becomes "A_VERY_L.TEX".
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
    std::string listing;
    dump(*image, IsoImage::root, "", listing);
    EXPECT_EQ(listing, expected);
    // Reads through two directory levels, so that the entry's data is checked as well as its name
    // and size.
    EXPECT_EQ(text(*image, "GAMES/SUB/README.TXT"), "read me\r\n");
  }
}

TEST_F(IsoImageTest, FindMatchesExactlyFirstThenIgnoringCase) {
  auto image = open(made(IsoFlavour::plain));
  ASSERT_TRUE(image);
  const IsoImage::Id games = image->find(IsoImage::root, "GAMES");
  ASSERT_NE(games, IsoImage::none);
  EXPECT_EQ(image->find(IsoImage::root, "games"), games);
  EXPECT_EQ(image->find(IsoImage::root, "GaMeS"), games);
  EXPECT_EQ(image->name(image->find(games, "game.zip")), "GAME.ZIP");
  EXPECT_EQ(image->parent(image->find(games, "game.zip")), games);
  // One character short, then one too many: a match must cover the whole name, not a shared
  // beginning.
  EXPECT_EQ(image->find(games, "GAME.ZI"), IsoImage::none);
  EXPECT_EQ(image->find(games, "GAME.ZIPX"), IsoImage::none);
  // A file used as a directory has no entries, and asking for them is allowed.
  EXPECT_EQ(image->find(image->find(games, "GAME.ZIP"), "X"), IsoImage::none);
  EXPECT_TRUE(image->children(image->find(games, "GAME.ZIP")).empty());
}

// Other mastering tools leave versions other than ";1", which libarchive
// keeps, and a point before them.
TEST_F(IsoImageTest, VersionSuffixAndTrailingPointAreRemoved) {
  const fs::path path = made(IsoFlavour::plain);
  std::string bytes = read_file(path);
  for (auto [from, to] : {std::pair{std::string("NOEXT.;1"), std::string("NOEXT.;3")},
                          std::pair{std::string("README.TXT;1"), std::string("README.TXT;2")}}) {
    // Only the version digit changes and the length stays, so every record and extent in the image
    // keeps its place.
    const std::size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    bytes.replace(at, from.size(), to);
  }
  // The temporary stream closes at the end of this statement, so all bytes are in the file before
  // it is opened below.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  auto image = open(path);
  ASSERT_TRUE(image);
  EXPECT_EQ(text(*image, "GAMES/NOEXT"), "z");
  EXPECT_EQ(text(*image, "GAMES/SUB/README.TXT"), "read me\r\n");
}

TEST_F(IsoImageTest, WantedContentsComeWithTheIndexOthersByAFurtherPass) {
  auto image = open(made(IsoFlavour::plain));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->stats().passes, 1u);
  EXPECT_EQ(image->stats().kept_bytes, 38u);
  EXPECT_EQ(text(*image, "GAMES/FILES.BBS"), "GAME.ZIP  a game\r\n");
  EXPECT_EQ(text(*image, "FILES.BBS"), "ROOT.TXT  the root\r\n");
  EXPECT_EQ(image->stats().passes, 1u);

  // Compared inside EXPECT_TRUE so that a failure doesn't print 70,000 bytes twice.
  EXPECT_TRUE(text(*image, "GAMES/GAME.ZIP") == game);
  EXPECT_EQ(text(*image, "GAMES/EMPTY.TXT"), "");
  // The pass that built the index plus two for these reads; an unwanted file costs a pass even
  // when it is empty.
  EXPECT_EQ(image->stats().passes, 3u);
  // A file that is not wanted is not kept, and wanted ones stay.
  EXPECT_EQ(image->stats().kept_bytes, 38u);
  EXPECT_EQ(text(*image, "GAMES/FILES.BBS"), "GAME.ZIP  a game\r\n");
  EXPECT_EQ(image->stats().passes, 3u);
  EXPECT_EQ(image->contents(image->find(IsoImage::root, "GAMES")), nullptr);
}

TEST_F(IsoImageTest, FileLargerThanTheLimitIsNotRead) {
  IsoImage::Options options;
  // One byte below GAME.ZIP's 70,000. The limit refuses that file alone: the image still opens and
  // smaller files still read.
  options.file_limit = 69999;
  auto image = open(made(IsoFlavour::plain), options);
  ASSERT_TRUE(image);
  EXPECT_EQ(text(*image, "GAMES/GAME.ZIP"), "(failed)");
  EXPECT_EQ(text(*image, "ROOT.TXT"), "root");
}

// Many description files and a small cap: reading them in walk order, as a
// conversion does, needs about one pass per cap's worth of them, whatever
// order their data has on the disc.
TEST_F(IsoImageTest, ManyWantedFilesTakeABoundedNumberOfPasses) {
  // Removes the fixture's files, so that the 40 directories below are all the image holds.
  fs::remove_all(tmp.path / "tree");
  std::vector<std::string> order;  // walk order: names sort as written
  for (int d = 0; d < 40; ++d) {
    // Starting at 100 keeps every number at three digits, D100 to D139, so name order is number
    // order.
    const std::string dir = "D" + std::to_string(100 + d);
    // Each directory has its own seed, so contents handed out for the wrong directory fail the
    // comparison.
    tmp.write("tree/" + dir + "/FILES.BBS", pattern_bytes(1000, static_cast<unsigned>(d)));
    tmp.write("tree/" + dir + "/DATA.BIN", pattern_bytes(3000, static_cast<unsigned>(d)));
    order.push_back(dir + "/FILES.BBS");
  }
  IsoImage::Options options;
  options.content_cap = 8000;
  auto image = open(made(IsoFlavour::plain), options);
  ASSERT_TRUE(image);
  EXPECT_LE(image->stats().kept_bytes, 8000u);
  // The cap holds eight of the 40 files at most, so the second round cannot live on what the first
  // one left and must read again within the same bound.
  for (int round = 0; round < 2; ++round) {
    const std::size_t before = image->stats().passes;
    for (std::size_t d = 0; d < order.size(); ++d) {
      ASSERT_EQ(text(*image, order[d]), pattern_bytes(1000, static_cast<unsigned>(d))) << order[d];
    }
    // 40,000 bytes in windows of 8,000: five passes, one more when the
    // first pass kept a part that does not lead the walk.
    EXPECT_LE(image->stats().passes - before, 6u) << "round " << round;
    EXPECT_LE(image->stats().kept_bytes, 8000u);
  }
}

TEST_F(IsoImageTest, WantedFilesCanBeChosenAfterIndexing) {
  auto image = open(made(IsoFlavour::plain));
  ASSERT_TRUE(image);
  image->set_wanted([](std::string_view path) { return path.ends_with(".TXT"); });
  // In walk order: the root's files, then GAMES, then GAMES/SUB.
  EXPECT_EQ(text(*image, "ROOT.TXT"), "root");
  // Counted after the first read, which may need a pass to gather the newly wanted files; the two
  // reads after it may not.
  const std::size_t passes = image->stats().passes;
  EXPECT_EQ(text(*image, "GAMES/EMPTY.TXT"), "");
  EXPECT_EQ(text(*image, "GAMES/SUB/README.TXT"), "read me\r\n");
  EXPECT_EQ(image->stats().passes, passes);
  // 4 + 0 + 9 bytes of the three .TXT files. The 38 bytes of descriptions kept at opening are no
  // longer held.
  EXPECT_EQ(image->stats().kept_bytes, 13u);
}

TEST_F(IsoImageTest, WhatIsNoSoundImageFailsToOpen) {
  const std::string good = read_file(made(IsoFlavour::plain));
  struct Case {
    const char* what;
    std::string bytes;
    IsoImage::OpenError error;
  };
  std::string bad_tree = good;
  // The root directory's extent, then the sector after it, made noise.
  for (std::size_t i = 18 * 2048; i < 24 * 2048; ++i) bad_tree[i] = static_cast<char>(i * 37);
  std::string no_descriptor = good;
  // Sector 16 starts at byte 32,768 and the signature "CD001" follows its type byte.
  no_descriptor.replace(32769, 5, "CD002");
  const std::vector<Case> cases = {
      {"empty file", "", IsoImage::OpenError::not_iso},
      {"text file", "This is a text file, not a CD.\r\n", IsoImage::OpenError::not_iso},
      {"other signature", no_descriptor, IsoImage::OpenError::not_iso},
      {"cut after the descriptors", good.substr(0, 40000), IsoImage::OpenError::damaged},
      {"cut in the data", good.substr(0, good.size() - 4096), IsoImage::OpenError::damaged},
      {"noise for a tree", bad_tree, IsoImage::OpenError::damaged},
  };
  for (const Case& c : cases) {
    const fs::path path = tmp.path / "bad.iso";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_EQ(open(path), nullptr) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  EXPECT_EQ(open(tmp.path / "missing.iso"), nullptr);
  EXPECT_EQ(error, IsoImage::OpenError::unreadable);
  // POSIX lets a directory be opened read-only, so a successful open call alone would not tell it
  // from an image file.
  EXPECT_EQ(open(tmp.path / "tree"), nullptr);
  EXPECT_EQ(error, IsoImage::OpenError::unreadable);
}

// Noise anywhere in the tree: the image opens or not, but never a crash, and
// every file it then gives is whole.
TEST_F(IsoImageTest, DamagedTreesNeverGiveAPartialFile) {
  const std::string good = read_file(made(IsoFlavour::rock_joliet));
  const fs::path path = tmp.path / "noisy.iso";
  // A step of 173 shares no factor with the 2,048-byte sector, so the 40 damaged bytes fall at a
  // different offset in each sector they reach.
  for (std::size_t at = 16 * 2048; at < 40 * 2048 && at < good.size(); at += 173) {
    std::string bytes = good;
    // XOR with a nonzero value changes every byte it touches, whatever was there. Each round
    // starts from the good copy, so damage doesn't add up.
    for (std::size_t i = at; i < at + 40 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    auto image = open(path);
    if (!image) continue;
    for (IsoImage::Id id = 0; id < image->entry_count(); ++id) {
      if (image->is_directory(id)) continue;
      auto contents = image->contents(id);
      if (contents) {
        // Measured against the index's own size, since the noise may have changed the recorded
        // one. Null contents are an accepted answer; a short or long file is not.
        EXPECT_EQ(static_cast<std::int64_t>(contents->size()), image->size(id)) << at;
      }
    }
  }
}

// Opens the image before the test body runs, so each test changes the file at `path` while the
// reader already holds it.
class ChangedImage : public IsoImageTest {
 protected:
  void SetUp() override {
    // The base must go first: made() needs the tree it writes.
    IsoImageTest::SetUp();
    path = made(IsoFlavour::plain);
    // An old time, so that writing it now is seen even on a coarse clock.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    // Must come before open(), so that the old time is the one the reader starts from.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    image = open(path);
    ASSERT_TRUE(image);
  }
  fs::path path;
  std::unique_ptr<IsoImage> image;
};

TEST_F(ChangedImage, TruncatedInPlaceReadsFail) {
  fs::resize_file(path, 40000);
  EXPECT_FALSE(image->unchanged());
  EXPECT_EQ(text(*image, "GAMES/GAME.ZIP"), "(failed)");
  // This file was kept in memory at opening, yet it is refused too: kept contents are not given
  // once the image has changed.
  EXPECT_EQ(text(*image, "GAMES/FILES.BBS"), "(failed)");
}

TEST_F(ChangedImage, OverwrittenInPlaceReadsFail) {
  std::string bytes = read_file(path);
  const std::size_t at = bytes.find(game.substr(0, 64));
  ASSERT_NE(at, std::string::npos);
  // One flipped bit leaves the size and the file's identity on disk as they were, so neither can
  // reveal the change.
  bytes[at] = static_cast<char>(bytes[at] ^ 1);
  {
    // Opening with in and out doesn't truncate, so the same file is written over. The block closes
    // the stream, which flushes the bytes before unchanged() is asked.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  EXPECT_FALSE(image->unchanged());
  EXPECT_EQ(text(*image, "GAMES/GAME.ZIP"), "(failed)");
  // Its own bytes were written back unaltered; the refusal covers the whole image, not just the
  // file that differs.
  EXPECT_EQ(text(*image, "FILES.BBS"), "(failed)");
}

TEST_F(ChangedImage, ReplacedByRenameReadsStayOnTheOld) {
  tmp.write("tree/GAMES/GAME.ZIP", "another game");
  const fs::path other = tmp.path / "other.iso";
  ASSERT_TRUE(make_iso(tmp.path / "tree", other, IsoFlavour::plain));
  // Rename gives the path to a new file, while the old one lives on for as long as it is held
  // open. So unchanged() must judge the held file, not the path.
  fs::rename(other, path);
  EXPECT_TRUE(image->unchanged());
  EXPECT_TRUE(text(*image, "GAMES/GAME.ZIP") == game);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Comparing the path's identity with the image's is how a replacement shows, as unchanged()
  // stays true.
  EXPECT_NE(dos::identity_of(st), image->identity());
}

}  // namespace
}  // namespace vlm::test
