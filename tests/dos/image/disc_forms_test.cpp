// The same disc in every form the image reader takes: a plain image, raw
// MODE1/2352 and MODE2/2352 sectors alone or through a CUE sheet or a TOC
// file, and the reasons given when a form's pieces do not hold together.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "dos/image/image_open.h"
#include "support/disc_forms.h"
#include "support/iso_fixture.h"
#include "support/test_machine.h"

namespace vlm::test {
namespace {

namespace fs = std::filesystem;
using dos::ImageEntry;
using dos::ImageError;
using dos::ImageIndex;

// Every entry and every file's contents, directories in their order.
std::string everything(ImageIndex& image) {
  std::string out;
  std::set<std::uint32_t> seen;
  auto walk = [&](auto& self, const ImageEntry& dir, const std::string& prefix) -> void {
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
        self(self, e, path + "/");
        continue;
      }
      // The contents by a checksum, so that a difference shows short.
      const auto bytes = image.contents(e, path);
      out += path + " " + std::to_string(e.size) + " " + (bytes ? std::to_string(std::hash<std::string>{}(*bytes)) : "(failed)") + "\n";
    }
  };
  walk(walk, image.root(), "");
  return out;
}

class DiscForms : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp.write("tree/FILES.BBS", "GAMES  the games\r\n");
    tmp.write("tree/GAMES/FILES.BBS", "DOOM.ZIP  a game\r\n");
    tmp.write("tree/GAMES/DOOM.ZIP", std::string(5000, 'd'));
    tmp.write("tree/Long_name/readme.txt", "read me\r\n");
    ASSERT_TRUE(make_iso(tmp.path / "tree", iso, IsoFlavour::rock_joliet));
    ASSERT_TRUE(write_raw_sectors(iso, tmp.path / "mode1.bin", RawMode::mode1));
    ASSERT_TRUE(write_raw_sectors(iso, tmp.path / "mode2.bin", RawMode::mode2_form1));
    auto image = open(iso);
    ASSERT_TRUE(image);
    expected = everything(*image);
    ASSERT_NE(expected.find("GAMES/DOOM.ZIP 5000 " + std::to_string(std::hash<std::string>{}(std::string(5000, 'd')))),
              std::string::npos)
        << expected;
  }
  std::unique_ptr<ImageIndex> open(const fs::path& path) {
    int err = 0;
    return dos::open_image(path.string(), {}, error, err);
  }

  TempDir tmp;
  const fs::path iso = tmp.path / "disc.iso";
  std::string expected;
  ImageError error = ImageError::none;
};

TEST_F(DiscForms, EveryFormGivesTheSameTree) {
  tmp.write("mode1.cue", cue_sheet("mode1.bin", RawMode::mode1));
  tmp.write("mode2.cue", cue_sheet("mode2.bin", RawMode::mode2_form1));
  // Rips name their BIN as they like; the sheet says which it is.
  fs::copy_file(tmp.path / "mode2.bin", tmp.path / "Track 01.bin");
  tmp.write("game.cue", cue_sheet("Track 01.bin", RawMode::mode2_form1));
  // A sheet is known by its content, whatever its name.
  tmp.write("sheet.txt", cue_sheet("mode1.bin", RawMode::mode1));
  // Reached through a link from elsewhere, its BIN is beside the sheet.
  fs::create_directories(tmp.path / "drives");
  fs::create_symlink(tmp.path / "mode1.cue", tmp.path / "drives" / "D");
  // A plain image and a sheet calling it MODE1/2048 (libcdio reads its BIN
  // as raw sectors), and a sheet that calls raw MODE1 sectors MODE2: the
  // BIN is read as what it is.
  tmp.write("plain.cue", "FILE \"disc.iso\" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n");
  tmp.write("misnamed.cue", cue_sheet("mode1.bin", RawMode::mode2_form1));
  // An audio track before the data track.
  ASSERT_TRUE(write_raw_sectors(iso, tmp.path / "mixed.bin", RawMode::mode1, 300));
  tmp.write("mixed.cue", cue_sheet("mixed.bin", RawMode::mode1, 300));
  // libcdio takes a TOC file's relative data file names from the working
  // folder, not the file's own.
  tmp.write("mode1.toc", toc_file((tmp.path / "mode1.bin").string(), RawMode::mode1));
  tmp.write("mode2.toc", toc_file((tmp.path / "mode2.bin").string(), RawMode::mode2_form1));
  tmp.write("toc.txt", toc_file((tmp.path / "mode2.bin").string(), RawMode::mode2_form1));
  ASSERT_TRUE(write_nrg(iso, tmp.path / "disc.nrg"));
  fs::copy_file(tmp.path / "disc.nrg", tmp.path / "nero.dat");
  for (const char* form : {"mode1.bin", "mode2.bin", "mode1.cue", "mode2.cue", "game.cue", "plain.cue", "misnamed.cue", "sheet.txt",
                           "drives/D", "mixed.cue", "mode1.toc", "mode2.toc", "toc.txt", "disc.nrg", "nero.dat"}) {
    SCOPED_TRACE(form);
    auto image = open(tmp.path / form);
    ASSERT_TRUE(image) << dos::image_reason(error, 0);
    EXPECT_EQ(everything(*image), expected);
  }
}

TEST_F(DiscForms, PiecesThatDoNotHoldTogetherSayWhy) {
  struct Case {
    const char* what;
    std::string cue;
    ImageError error;
    const char* reason;
  };
  fs::create_directories(tmp.path / "folder.bin");
  std::string cut = read_file(tmp.path / "mode1.bin");
  cut.resize(cut.size() / 2);
  tmp.write("cut.bin", cut);
  ASSERT_TRUE(write_raw_sectors(iso, tmp.path / "audio.bin", RawMode::mode1));
  const std::vector<Case> cases = {
      {"a BIN that is not there", cue_sheet("gone.bin", RawMode::mode1), ImageError::bin_missing,
       "CUE sheet names a missing BIN"},
      {"a BIN that is a folder", cue_sheet("folder.bin", RawMode::mode1), ImageError::bin_unreadable,
       "CUE sheet names an unreadable BIN"},
      {"a BIN cut short", cue_sheet("cut.bin", RawMode::mode1), ImageError::cut_short, "image cut short"},
      {"audio only", "FILE \"audio.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n",
       ImageError::audio_only, "audio-only disc"},
      {"a track kind libcdio does not know", "FILE \"mode1.bin\" BINARY\r\n  TRACK 01 MODE9/1234\r\n",
       ImageError::not_cd_image, "not a CD image"},
      {"a track starting far past the BIN's end",
       "FILE \"mode1.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 99:59:74\r\n", ImageError::not_cd_image,
       "not a CD image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tmp.write("bad.cue", c.cue);
    int err = 0;
    EXPECT_EQ(dos::open_image((tmp.path / "bad.cue").string(), {}, error, err), nullptr);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(dos::image_reason(error, err), c.reason);
  }
  // Sheets and NRG images that libcdio's readers would overrun are refused
  // before libcdio sees them: a line longer than a sheet's lines are (whose
  // pieces past its buffer libcdio would read as lines).
  const std::string long_line = "FILE \"mode1.bin\" BINARY\r\nREM " + std::string(600, 'x') +
                                "TRACK 01 MODE1/2352\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n";
  const std::uint64_t sectors = fs::file_size(tmp.path / "mode1.bin") / 2352;
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  const std::string good_chunks = nrg_chunks(sectors + 1);
  // libcdio opens the first reading past its chunk, and frees memory twice
  // on the second.
  const std::vector<std::pair<const char*, std::string>> unsound_nrg = {
      {"a DAOX chunk too short for its tracks", good_chunks.substr(0, good_chunks.size() - 8) + "DAOX" + be32(22) +
                                                     std::string(22, '\0') + "END!" + be32(0)},
      {"an empty CD-TEXT chunk", "CDTX" + be32(0) + good_chunks},
  };
  // (More than 99 tracks are refused too; libcdio happens to fail on the
  // sheets tried, after writing past its table.)
  tmp.write("bad.cue", long_line);
  EXPECT_EQ(open(tmp.path / "bad.cue"), nullptr);
  EXPECT_EQ(error, ImageError::not_cd_image);
  for (const auto& [what, chunks] : unsound_nrg) {
    ASSERT_TRUE(write_nrg(iso, tmp.path / "bad.nrg", &chunks));
    EXPECT_EQ(open(tmp.path / "bad.nrg"), nullptr) << what;
    EXPECT_EQ(error, ImageError::not_cd_image) << what;
  }
  {
    ASSERT_TRUE(write_nrg(iso, tmp.path / "disc.nrg"));
    std::string bytes = read_file(tmp.path / "disc.nrg");
    bytes.replace(bytes.size() - 8, 8, std::string(8, '\x7f'));  // the chunks' offset far past the end
    tmp.write("far.nrg", bytes);
    EXPECT_EQ(open(tmp.path / "far.nrg"), nullptr);
    EXPECT_EQ(error, ImageError::not_cd_image);
  }
  // A lone BIN cut short is one too.
  EXPECT_EQ(open(tmp.path / "cut.bin"), nullptr);
  EXPECT_EQ(error, ImageError::cut_short);
}

}  // namespace
}  // namespace vlm::test
