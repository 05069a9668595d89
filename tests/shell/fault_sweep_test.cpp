// Every job that writes files, on a small home, with one write, one read or
// one close failing at every place in turn (and the disc filling up after
// every few bytes): no crash, no file left open, no success once a fault
// struck, and every file either whole or as it was before.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "dos/errors.h"
#include "dos/paths.h"
#include "scan/alternate_rewrite.h"
#include "scan/directory_scan.h"
#include "screen/color_scheme.h"
#include "settings/app_state.h"
#include "settings/dir_settings.h"
#include "settings/setup/settings_files.h"
#include "support/test_machine.h"
#include "testkit/dos_faults.h"

namespace vlm {
namespace {

namespace fs = std::filesystem;

// Descriptors open in the process once the DOS layer dropped the directories
// it holds for its lookups.
std::size_t open_descriptors() {
  dos::drop_listing_cache();
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

struct GoOnConversion : ConversionReport {
  OpenAnswer open_failed(OpenFailure, const std::string&, const std::optional<dos::Failure>&) override {
    return OpenAnswer::go_on;
  }
};

const std::string older_dat = "MYCD.BBS\r\nOLD  1\r\n";
const std::string plain_dat = "MYCD.BBS\r\nGAMES  1\r\nGAMES\\ARCADE  2\r\nTEXTS  3\r\nUTILS  4\r\n";
const std::string earlier = "(TR_CDDIR)  9  D:\\EARLIER\r\n";

// A fresh small home: drive D with three directories that have entries and
// one without a description file, the script and log folders, both
// settings files holding something older.
struct Home {
  test::TempDir tmp;
  Home() {
    tmp.write("drives/D/GAMES/FILES.BBS", "GAME.ZIP  5  A game\r\nGONE.ZIP  1  Not here\r\nTOOL.ARJ  7  A tool\r\n");
    tmp.write("drives/D/GAMES/GAME.ZIP", "12345");
    tmp.write("drives/D/GAMES/TOOL.ARJ", "1234567");
    tmp.write("drives/D/GAMES/ARCADE/FILES.BBS", "PONG.ZIP  3  Bats\r\n");
    tmp.write("drives/D/GAMES/ARCADE/PONG.ZIP", "abc");
    tmp.write("drives/D/TEXTS/FILES.BBS", "README.TXT  1  Read me\r\n");
    tmp.write("drives/D/TEXTS/README.TXT", "r");
    tmp.write("drives/D/UTILS/FILES.BBS", "");
    tmp.write("drives/D/NODESC/X.ZIP", "x");
    tmp.write("vlmcolor.ini", std::string(56, 'c'));
    tmp.write("vlmdirs.ini", std::string(392, 'd'));
    fs::create_directories(tmp.path / "SCRIPTS");
    fs::create_directories(tmp.path / "LOGS");
    dos::set_home(tmp.path.string());
    home_path = tmp.path.string();
    colour_ini_path = home_path + "/vlmcolor.ini";
    dirs_ini_path = home_path + "/vlmdirs.ini";
    set_slot(dir_settings.home_dir, ".");
    set_slot(dir_settings.cdrom_drive, "D:");
    set_slot(dir_settings.script_dir, "SCRIPTS");
    set_slot(dir_settings.log_dir, "LOGS");
    set_slot(dir_settings.descr_name, "FILES.BBS");
    color_scheme.menu_fore = 7;
  }
  std::string read(const std::string& relative) const { return tmp.read(relative); }
  // Every file of the home apart from the drive, so that a temporary file
  // left behind shows.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (auto it = fs::recursive_directory_iterator(tmp.path); it != fs::recursive_directory_iterator(); ++it) {
      if (it->path().filename() == "drives") it.disable_recursion_pending();
      names.push_back(it->path().lexically_relative(tmp.path).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// A directory file to convert and what earlier conversions left.
void prepare_conversion(Home& h) {
  h.tmp.write("MYCD.DAT", plain_dat);
  h.tmp.write("SCRIPTS/MYCD.BBS", earlier);
  h.tmp.write("SCRIPTS/MYCD.ALL", earlier);
}

bool convert(bool replace_outputs) {
  GoOnConversion report;
  ConversionJob job = conversion_job("MYCD", 1, 1);
  job.replace_outputs = replace_outputs;
  return convert_cd(job, report).end == JobEnd::finished;
}

// A job: what it writes into a fresh home, run; true when it reported success.
struct Job {
  const char* name;
  std::function<void(Home&)> prepare;
  std::function<bool()> run;
};

const Job jobs[] = {
    {"scan", [](Home& h) { h.tmp.write("MYCD.DAT", older_dat); },
     [] {
       ScanReport report;
       return scan_cd(scan_job("MYCD", "MYCD.BBS"), report).end == JobEnd::finished;
     }},
    {"alternate rewrite", [](Home& h) { h.tmp.write("MYCD.DAT", plain_dat); },
     [] {
       RewriteReport report;
       return rewrite_alternate(rewrite_job("MYCD", "D:\\ALT"), report).end == JobEnd::finished;
     }},
    {"conversion", prepare_conversion, [] { return convert(false); }},
    {"conversion replacing its outputs", prepare_conversion, [] { return convert(true); }},
    {"colour settings save", [](Home&) {}, [] { return save_color_scheme(); }},
    {"directory settings save", [](Home&) {}, [] { return save_dir_settings(); }},
};

// What a home holds after a job: every file's bytes, by name.
std::vector<std::pair<std::string, std::string>> contents(const Home& h) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& name : h.files()) {
    if (fs::is_regular_file(h.tmp.path / name)) out.emplace_back(name, h.read(name));
  }
  return out;
}

TEST(FaultSweep, EveryFileWholeOrAsItWasAndNoSuccessAfterAFault) {
  long runs = 0, struck = 0;
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.name);
    long struck_here = 0;
    // The home as the job leaves it without faults, and as it was before.
    std::vector<std::pair<std::string, std::string>> whole, before;
    {
      test::TestMachine tm;
      // Hundreds of jobs: waiting on the disk for each would take minutes,
      // and no case here is about a power cut.
      const dos::DiskSyncsLeftOut no_syncs;
      Home h;
      job.prepare(h);
      before = contents(h);
      ASSERT_TRUE(job.run());
      whole = contents(h);
    }
    ASSERT_NE(whole, before);

    std::vector<dos::Faults> sweep;
    for (int n = 1; n <= 30; ++n) {
      sweep.push_back({.fail_read_at = n});
      sweep.push_back({.fail_write_at = n});
      sweep.push_back({.fail_close_at = n});
    }
    for (long bytes = 0; bytes <= 1000; bytes += 9) sweep.push_back({.write_limit = bytes});
    for (const dos::Faults& faults : sweep) {
      SCOPED_TRACE(testing::Message() << "read " << faults.fail_read_at << " write " << faults.fail_write_at
                                      << " close " << faults.fail_close_at << " limit " << faults.write_limit);
      test::TestMachine tm;
      const dos::DiskSyncsLeftOut no_syncs;
      Home h;
      job.prepare(h);
      int faults_struck = 0;
      dos::set_critical_error_hook([&](int code) { faults_struck += code == faults.error_code; });
      const std::size_t descriptors = open_descriptors();
      dos::inject_faults(faults);
      const bool finished = job.run();
      dos::clear_faults();
      dos::set_critical_error_hook(nullptr);
      ++runs;
      struck += faults_struck > 0;
      struck_here += faults_struck > 0;
      EXPECT_EQ(open_descriptors(), descriptors) << "a file was left open";
      if (faults_struck > 0) {
        EXPECT_FALSE(finished) << "success after a fault";
      }
      const auto after = contents(h);
      if (finished) {
        EXPECT_EQ(after, whole);
      } else {
        // The log is the one file a failed run may leave other than it was.
        auto without_log = [](std::vector<std::pair<std::string, std::string>> files) {
          std::erase_if(files, [](const auto& f) { return f.first == "LOGS/MYCD.LOG"; });
          return files;
        };
        EXPECT_EQ(without_log(after), without_log(before));
      }
    }
    EXPECT_GT(struck_here, 0) << "no fault ever struck this job";
  }
  std::cout << runs << " faulted runs, " << struck << " with a fault that struck\n";
}

}  // namespace
}  // namespace vlm
