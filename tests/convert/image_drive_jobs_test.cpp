// One disc as a folder drive and as a CD-ROM image drive: the scan and the
// conversion write the same working files from either, and an image that is
// not sound, or changes during a run, fails cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "dos/files.h"
#include "dos/paths.h"
#include "scan/alternate_rewrite.h"
#include "scan/directory_scan.h"
#include "settings/app_state.h"
#include "settings/dir_settings.h"
#include "support/iso_fixture.h"
#include "support/test_machine.h"

namespace vlm::test {
namespace {

namespace fs = std::filesystem;

class QuietScan : public ScanReport {
 public:
  std::vector<std::string> failures;
  std::vector<std::string> skips;
  void failed(ScanFailure why, const std::string& path, const dos::Failure&) override {
    failures.push_back(std::to_string(static_cast<int>(why)) + " " + path);
  }
  void skipped(ScanSkip why, const std::string& path, const dos::Failure&) override {
    skips.push_back(std::string(skip_reason(why)) + " " + path);
  }
};

// Records what is left out and how the run ends; `on_tick` runs at every
// piece the run reads, so a test can change the disc in the middle of it.
class Recording : public ConversionReport {
 public:
  std::vector<std::string> events;
  int ticks = 0;
  std::function<void(int)> on_tick;

  void tick() override {
    ++ticks;
    if (on_tick) on_tick(ticks);
  }
  OpenAnswer open_failed(OpenFailure what, const std::string& path, const std::optional<dos::Failure>&) override {
    events.push_back("open_failed " + std::to_string(static_cast<int>(what)) + " " + path);
    return OpenAnswer::go_on;
  }
  void skipped(SkipReason why, const std::string& what, const dos::Failure&) override {
    events.push_back(std::string(why == SkipReason::data_file_missing ? "skip file " : "skip dir ") + what);
  }
  void finished(const std::optional<RunFailure>& failure) override {
    events.push_back(failure ? "finished " + failure->what + " " + failure->path : "finished");
  }
};

struct Outputs {
  JobEnd scan = JobEnd::finished;
  JobEnd conversion = JobEnd::finished;
  std::string dat, bbs, log, all;
};

class ImageDriveJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    tm.m.clock_time = CalendarTime{1996, 3, 7, 9, 5, 2};
    set_slot(dir_settings.home_dir, ".");
    set_slot(dir_settings.cdrom_drive, "D:");
    set_slot(dir_settings.script_dir, ".");
    set_slot(dir_settings.log_dir, ".");
    set_slot(dir_settings.descr_name, "FILES.BBS");
    // The description files carry the names a DOS program sees on the disc:
    // the primary names of a level 1 image.
    tree("FILES.BBS", "README.TXT  read me first\r\nNOTES.TXT  not on the disc\r\n");
    tree("README.txt", "Read me.\r\n");
    tree("GAMES/FILES.BBS",
         "DOOM.ZIP  the game\r\nLONG_NAM.ZIP  a long name\r\nTWO_DOTS.TXT  two points\r\n"
         "EMPTY.ZIP  nothing in it\r\n");
    tree("GAMES/doom.zip", std::string(3000, 'd'));
    tree("GAMES/long_name_game.zip", "long");
    tree("GAMES/two.dots.txt", "..");
    tree("GAMES/CON.ZIP", "a device name: no file to DOS");
    tree("GAMES/EMPTY.ZIP", "");
    tree("GAMES/ARCADE/FILES.BBS", "PAC.ZIP  yellow\r\n");
    tree("GAMES/ARCADE/PAC.ZIP", "pac");
    tree("UTILS/TOOL.EXE", "MZ");
    tree("Long_directory_name/FILES.BBS", "A.TXT  in a long directory\r\n");
    tree("Long_directory_name/a.txt", "a");
    // Descriptions for the alternate form, one per directory line.
    tree("DESCR/xxx1.yyy", "DOOM.ZIP  described elsewhere\r\n");
    tree("DESCR/xxx2.yyy", "PAC.ZIP  also elsewhere\r\nGONE.ZIP  not there\r\n");
  }

  void tree(const std::string& relative, const std::string& bytes) const { tmp.write("tree/" + relative, bytes); }

  fs::path image(IsoFlavour flavour, const std::string& name) const {
    const fs::path path = tmp.path / name;
    EXPECT_TRUE(make_iso(tmp.path / "tree", path, flavour));
    return path;
  }

  // A home whose drive D: is a link to `target`.
  fs::path home_for(const std::string& name, const fs::path& target) const {
    const fs::path home = tmp.path / name;
    fs::create_directories(home / "drives");
    fs::create_symlink(target, home / "drives" / "D");
    return home;
  }

  // Scan, then convert, as the program does them with a key wait between.
  static void use(const fs::path& home) {
    dos::set_home(home.string());
    home_path = home.string();
  }

  // With `alternate`, the directory file is rewritten between them to take
  // the descriptions from D:\DESCR.
  Outputs run_jobs(const fs::path& home, Recording& report, bool alternate = false) const {
    use(home);
    Outputs out;
    QuietScan scan;
    out.scan = scan_cd(scan_job("MYCD", ""), scan).end;
    dos::drop_listing_cache();
    if (alternate) {
      RewriteReport rewrite;
      EXPECT_EQ(rewrite_alternate(rewrite_job("MYCD", "D:\\DESCR"), rewrite).end, JobEnd::finished);
      dos::drop_listing_cache();
    }
    out.conversion = convert_cd(conversion_job("MYCD", 0, 0), report).end;
    dos::drop_listing_cache();
    out.dat = read_file(home / "MYCD.DAT");
    out.bbs = read_file(home / "MYCD.BBS");
    out.log = read_file(home / "MYCD.LOG");
    out.all = read_file(home / "MYCD.ALL");
    return out;
  }
  Outputs run_jobs(const fs::path& home, bool alternate = false) const {
    Recording report;
    return run_jobs(home, report, alternate);
  }

  TestMachine tm;
  TempDir tmp;
};

void expect_same(const Outputs& folder, const Outputs& image) {
  EXPECT_EQ(image.scan, folder.scan);
  EXPECT_EQ(image.conversion, folder.conversion);
  EXPECT_EQ(image.dat, folder.dat);
  EXPECT_EQ(image.bbs, folder.bbs);
  EXPECT_EQ(image.log, folder.log);
  EXPECT_EQ(image.all, folder.all);
}

TEST_F(ImageDriveJobs, ImageGivesTheFilesOfItsPrimaryViewAsAFolder) {
  for (IsoFlavour flavour : {IsoFlavour::plain, IsoFlavour::rock_joliet}) {
    const std::string tag = flavour == IsoFlavour::plain ? "plain" : "rj";
    SCOPED_TRACE(tag);
    const fs::path iso = image(flavour, tag + ".iso");
    const fs::path view = tmp.path / (tag + "-view");
    ASSERT_TRUE(extract_primary(iso, view));
    const Outputs folder = run_jobs(home_for(tag + "-folder", view));
    const Outputs from_image = run_jobs(home_for(tag + "-image", iso));
    expect_same(folder, from_image);
    {
      SCOPED_TRACE("alternate");
      const Outputs alt_folder = run_jobs(home_for(tag + "-alt-folder", view), true);
      const Outputs alt_image = run_jobs(home_for(tag + "-alt-image", iso), true);
      expect_same(alt_folder, alt_image);
      EXPECT_NE(alt_image.bbs.find("DOOM.ZIP  3000  described elsewhere\r\n"), std::string::npos);
      EXPECT_NE(alt_image.log.find("GONE.ZIP"), std::string::npos);
    }
    EXPECT_EQ(from_image.scan, JobEnd::finished);
    EXPECT_NE(from_image.bbs.find("DOOM.ZIP  3000  the game\r\n"), std::string::npos);
    if (flavour == IsoFlavour::plain) {
      // Long names on the source tree are the image's level 1 names.
      EXPECT_EQ(from_image.dat, "MYCD.BBS\r\nGAMES  1\r\nGAMES\\ARCADE  2\r\nLONG_DIR  3\r\n");
      EXPECT_NE(from_image.bbs.find("LONG_NAM.ZIP  4  a long name\r\n"), std::string::npos);
      EXPECT_NE(from_image.bbs.find("TWO_DOTS.TXT  2  two points\r\n"), std::string::npos);
    } else {
      // Level 2 names longer than 8.3 are no names a DOS program could open.
      EXPECT_EQ(from_image.dat, "MYCD.BBS\r\nGAMES  1\r\nGAMES\\ARCADE  2\r\n");
      EXPECT_EQ(from_image.bbs.find("LONG_NAM.ZIP"), std::string::npos);
    }
  }
}

// A directory record laid over an image as a hostile one would be: its
// extent and length (each both-endian) replaced.
void set_record(std::string& image, std::string_view name, std::uint32_t extent, std::uint32_t size) {
  // The name follows the volume sequence number and the name's length.
  const std::string key = std::string("\x01\x00\x00\x01", 4) + static_cast<char>(name.size()) + std::string(name);
  const std::size_t at = image.find(key);
  ASSERT_NE(at, std::string::npos) << name;
  const std::size_t record = at + 5 - 33;
  for (int k = 0; k < 4; ++k) {
    image[record + 2 + k] = static_cast<char>(extent >> (8 * k));
    image[record + 9 - k] = static_cast<char>(extent >> (8 * k));
    image[record + 10 + k] = static_cast<char>(size >> (8 * k));
    image[record + 17 - k] = static_cast<char>(size >> (8 * k));
  }
}

// A subdirectory whose record leads back to the root is a loop the scan
// leaves out; a file whose extent lies past the volume has its length but
// no contents. Either way the run ends, and the rest of the disc is there.
TEST_F(ImageDriveJobs, LoopsAndExtentsPastTheEndEndTheRunWithTheRestOfTheDisc) {
  std::string bytes = read_file(image(IsoFlavour::plain, "hostile.iso"));
  const std::uint32_t root_extent = static_cast<unsigned char>(bytes[16 * 2048 + 158]) |
                                    static_cast<unsigned char>(bytes[16 * 2048 + 159]) << 8;
  set_record(bytes, "ARCADE", root_extent, 2048);
  set_record(bytes, "DOOM.ZIP;1", 0x00ffffff, 3000);
  const fs::path path = tmp.path / "hostile.iso";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  use(home_for("hostile", path));
  QuietScan scan;
  EXPECT_EQ(scan_cd(scan_job("MYCD", ""), scan).end, JobEnd::finished);
  EXPECT_EQ(scan.skips, std::vector<std::string>{"loop GAMES\\ARCADE"});
  EXPECT_EQ(read_file(tmp.path / "hostile" / "MYCD.DAT"), "MYCD.BBS\r\nGAMES  1\r\nLONG_DIR  2\r\n");
  EXPECT_EQ(dos::regular_file_length("D:\\GAMES\\DOOM.ZIP").value_or(-1), 3000);
  dos::File doom = dos::open("D:\\GAMES\\DOOM.ZIP", dos::Mode::read);
  ASSERT_TRUE(doom);
  char byte = 0;
  EXPECT_EQ(doom.read(&byte, 1), 0u);
  EXPECT_TRUE(doom.failed());
  dos::drop_listing_cache();
  Recording report;
  EXPECT_EQ(convert_cd(conversion_job("MYCD", 0, 0), report).end, JobEnd::finished);
  EXPECT_NE(read_file(tmp.path / "hostile" / "MYCD.BBS").find("DOOM.ZIP  3000  the game\r\n"), std::string::npos);
}

TEST_F(ImageDriveJobs, WhatIsNoSoundImageCannotBeOpened) {
  const std::string good = read_file(image(IsoFlavour::plain, "good.iso"));
  struct Case {
    std::string name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"truncated image", good.substr(0, good.size() / 2)},
      {"text file", "This is no CD.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = tmp.path / ("bad-" + std::to_string(&c - cases.data()));
    std::ofstream(file, std::ios::binary) << c.bytes;
    const fs::path home = home_for("home-" + file.filename().string(), file);
    use(home);
    tmp.write(home.filename().string() + "/MYCD.DAT", "MYCD.BBS\r\nGAMES  1\r\n");
    QuietScan scan;
    EXPECT_EQ(scan_cd(scan_job("MYCD", ""), scan).end, JobEnd::failed);
    EXPECT_EQ(scan.failures, std::vector<std::string>{"1 D:"});
    EXPECT_EQ(read_file(home / "MYCD.DAT"), "MYCD.BBS\r\nGAMES  1\r\n");
    dos::drop_listing_cache();
    Recording report;
    convert_cd(conversion_job("MYCD", 0, 0), report);
    EXPECT_EQ(report.events, (std::vector<std::string>{"skip dir D:\\GAMES\\FILES.BBS", "finished"}));
    EXPECT_EQ(read_file(home / "MYCD.BBS"), "");
  }
}

// An image renamed over the drive's image in the middle of a conversion:
// the run ends on the image it started with.
TEST_F(ImageDriveJobs, ImageReplacedDuringARunIsReadToTheEndAsItWas) {
  const fs::path iso = image(IsoFlavour::plain, "disc.iso");
  const Outputs reference = run_jobs(home_for("reference", iso));
  tree("GAMES/FILES.BBS", "DOOM.ZIP  another game altogether\r\n");
  tree("GAMES/ARCADE/FILES.BBS", "PAC.ZIP  another pac\r\n");
  const fs::path other = image(IsoFlavour::plain, "other.iso");

  const fs::path copy = tmp.path / "copy.iso";
  fs::copy_file(iso, copy);
  Recording report;
  report.on_tick = [&](int tick) {
    if (tick == 2) fs::rename(other, copy);
  };
  const Outputs replaced = run_jobs(home_for("replaced", copy), report);
  ASSERT_FALSE(fs::exists(other));
  expect_same(reference, replaced);
}

// An image written to in place during a run: what is read after that fails,
// and the run does not end as a success.
TEST_F(ImageDriveJobs, ImageCutDuringARunFailsTheRun) {
  const fs::path iso = image(IsoFlavour::plain, "disc.iso");
  const fs::path home = home_for("cut", iso);
  use(home);
  QuietScan scan;
  ASSERT_EQ(scan_cd(scan_job("MYCD", ""), scan).end, JobEnd::finished);
  dos::drop_listing_cache();
  Recording report;
  report.on_tick = [&](int tick) {
    if (tick == 2) fs::resize_file(iso, 40000);
  };
  EXPECT_EQ(convert_cd(conversion_job("MYCD", 0, 0), report).end, JobEnd::failed);
  ASSERT_FALSE(report.events.empty());
  EXPECT_EQ(report.events.back().rfind("finished could not read file D:\\GAMES", 0), 0u) << report.events.back();
}

}  // namespace
}  // namespace vlm::test
