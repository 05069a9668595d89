// The scan and the conversion as one walk: the same files, byte for byte,
// as the scan followed by the conversion of its directory file, with every
// directory listed once; and a directory file that does not come to be
// leaves the conversion's files as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/scan_and_convert.h"
#include "dos/errors.h"
#include "dos/paths.h"
#include "scan/directory_scan.h"
#include "settings/app_state.h"
#include "settings/dir_settings.h"
#include "support/iso_fixture.h"
#include "support/test_machine.h"
#include "testkit/dos_faults.h"

namespace vlm::test {
namespace {

namespace fs = std::filesystem;

class Events : public ScanReport, public ConversionReport {
 public:
  std::vector<std::string> seen;
  void listed(const std::string& line) override { seen.push_back("listed " + line); }
  void skipped(ScanSkip why, const std::string& path, const dos::Failure&) override {
    seen.push_back("scan skip " + std::string(skip_reason(why)) + " " + path);
  }
  void skipped(SkipReason why, const std::string& what, const dos::Failure&) override {
    seen.push_back("skip " + std::to_string(static_cast<int>(why)) + " " + what);
  }
  void entry(const EntryEvent& e) override { seen.push_back("entry " + std::string(e.line)); }
  void finished(const std::optional<RunFailure>& failure) override {
    seen.push_back(failure ? "finished " + failure->what : "finished");
  }
};

// What the scan (`scan`) or the conversion told, in its order.
std::vector<std::string> said(const Events& events, bool scan) {
  std::vector<std::string> out;
  for (const std::string& e : events.seen) {
    if ((e.starts_with("listed ") || e.starts_with("scan ")) == scan) out.push_back(e);
  }
  return out;
}

struct Outputs {
  std::optional<JobEnd> scan, conversion;
  std::string dat, bbs, all, log;
  std::size_t listings = 0;  // directory listings read from their start
};

// The one walk (`one`) ended as the two passes did, wrote the same bytes
// and said the same, each in its order: the scan's lines come between the
// conversion's directories now.
void expect_alike(const Outputs& one, const Events& one_said, const Outputs& two, const Events& two_said) {
  EXPECT_EQ(one.scan, two.scan);
  EXPECT_EQ(one.conversion, two.conversion);
  EXPECT_EQ(one.dat, two.dat);
  EXPECT_EQ(one.bbs, two.bbs);
  EXPECT_EQ(one.all, two.all);
  EXPECT_EQ(one.log, two.log);
  EXPECT_EQ(said(one_said, true), said(two_said, true));
  EXPECT_EQ(said(one_said, false), said(two_said, false));
}

struct Options {
  const char* name;
  int date_stamps_mode, filelength_mode;
  bool decided, join, replace;
};

class ScanAndConvert : public ::testing::Test {
 protected:
  void SetUp() override {
    tm.m.clock_time = CalendarTime{1996, 3, 7, 9, 5, 2};
    set_slot(dir_settings.home_dir, ".");
    set_slot(dir_settings.cdrom_drive, "D:");
    set_slot(dir_settings.script_dir, ".");
    set_slot(dir_settings.log_dir, ".");
    set_slot(dir_settings.descr_name, "FILES.BBS");
    // The dialects discs come in, one directory each.
    tree("BYTES/FILES.BBS", "A.ZIP  3712  Alpha\r\nB.ZIP  12  Beta\r\nGONE.ZIP  1  not on the disc\r\n");
    tree("BYTES/a.zip", std::string(3712, 'a'));
    tree("BYTES/B.ZIP", std::string(12, 'b'));
    tree("KILO/FILES.BBS", "C.ZIP  27K  Gamma\r\nD.ZIP  1,024  Delta\r\n");
    tree("KILO/C.ZIP", std::string(27748, 'c'));
    tree("KILO/D.ZIP", std::string(1024, 'd'));
    tree("COUNTS/FILES.BBS", "E.ZIP  [0]  Epsilon\r\nF.ZIP  [3]  Zeta\r\n");
    tree("COUNTS/E.ZIP", "e");
    tree("COUNTS/F.ZIP", "ff");
    tree("DATES/FILES.BBS", "g.zip  12-31-95 Eta\nh.zip  01-01-96 Theta\ni.zip  01-02-96 Iota\n");
    for (const char* name : {"g.zip", "h.zip", "i.zip"}) tree(std::string("DATES/") + name, "x");
    tree("MORE/FILES.BBS",
         "=== Banner of the disc ===\r\nJ.ZIP  5  Kappa\r\n    | on a second line\r\n  and a third\r\n"
         "K.ZIP  5  Lambda\r\n");
    tree("MORE/J.ZIP", "jjjjj");
    tree("MORE/K.ZIP", "kkkkk");
    // Names differing only in case: the exact one wins, else the first.
    tree("TWINS/FILES.BBS", "README.TXT  1  upper\r\nreadme.txt  2  lower\r\nNOTE.TXT  3  first in byte order\r\n");
    tree("TWINS/README.TXT", "1");
    tree("TWINS/readme.txt", "22");
    tree("TWINS/Note.txt", "333");
    tree("TWINS/note.TXT", "4444");
    tree("TWINS/DEEPER/FILES.BBS", "L.ZIP  x  below the twins\r\n");
    tree("TWINS/DEEPER/L.ZIP", "l");
    tree("NOLIST/M.ZIP", "no description file here");
    tree("NOLIST/UNDER/FILES.BBS", "N.ZIP  under a directory without one\r\n");
    tree("NOLIST/UNDER/N.ZIP", "n");
  }

  void tree(const std::string& relative, const std::string& bytes) const { tmp.write("tree/" + relative, bytes); }

  // A home whose drive D: is a link to `target`.
  fs::path home_for(const std::string& name, const fs::path& target) const {
    const fs::path home = tmp.path / name;
    fs::create_directories(home / "drives");
    fs::create_symlink(target, home / "drives" / "D");
    return home;
  }

  static void use(const fs::path& home) {
    dos::set_home(home.string());
    home_path = home.string();
  }

  static ConversionJob conversion(const Options& o) {
    ConversionJob job = conversion_job("MYCD", o.date_stamps_mode, o.filelength_mode);
    job.auto_length_column = job.auto_date_stamps = o.decided;
    job.join_continuations = o.join;
    job.replace_outputs = o.replace;
    return job;
  }

  static void read_outputs(const fs::path& home, Outputs& out) {
    out.dat = read_file(home / "MYCD.DAT");
    out.bbs = read_file(home / "MYCD.BBS");
    out.all = read_file(home / "MYCD.ALL");
    out.log = read_file(home / "MYCD.LOG");
  }

  // The scan, then the conversion of the file it wrote.
  static Outputs two_passes(const fs::path& home, const Options& o, Events& events) {
    use(home);
    Outputs out;
    const std::size_t before = dos::held_listings_read();
    out.scan = scan_cd(scan_job("MYCD", ""), events).end;
    out.conversion = convert_cd(conversion(o), events).end;
    out.listings = dos::held_listings_read() - before;
    dos::drop_listing_cache();
    read_outputs(home, out);
    return out;
  }

  static Outputs one_walk(const fs::path& home, const Options& o, Events& events) {
    use(home);
    Outputs out;
    const std::size_t before = dos::held_listings_read();
    const ScanAndConvertOutcome outcome = scan_and_convert(scan_job("MYCD", ""), conversion(o), events, events);
    out.listings = dos::held_listings_read() - before;
    out.scan = outcome.scan.end;
    if (outcome.conversion) out.conversion = outcome.conversion->end;
    dos::drop_listing_cache();
    read_outputs(home, out);
    return out;
  }

  // The listings the scan alone reads: the walk's own.
  static std::size_t scan_listings(const fs::path& home) {
    use(home);
    ScanReport quiet;
    const std::size_t before = dos::held_listings_read();
    scan_cd(scan_job("MYCD", ""), quiet);
    const std::size_t read = dos::held_listings_read() - before;
    dos::drop_listing_cache();
    return read;
  }

  TestMachine tm;
  TempDir tmp;
};

TEST_F(ScanAndConvert, WritesWhatTheTwoPassesWriteAndListsEachDirectoryOnce) {
  // A directory reached through a link inside the disc, too.
  fs::create_directory_symlink("TWINS", tmp.path / "tree" / "ALIAS");
  const fs::path iso = tmp.path / "disc.iso";
  ASSERT_TRUE(make_iso(tmp.path / "tree", iso, IsoFlavour::lower_case));
  const std::vector<Options> options = {
      {"decided", 0, 1, true, false, false},   {"given, lengths and dates kept", 0, 1, false, false, false},
      {"given, dates cut", 1, 0, false, false, false}, {"joined", 0, 1, true, true, false},
      {"replaced", 0, 1, true, false, true},
  };
  int n = 0;
  for (const bool image : {false, true}) {
    const fs::path disc = image ? iso : tmp.path / "tree";
    for (const Options& o : options) {
      SCOPED_TRACE(std::string(image ? "image, " : "folder, ") + o.name);
      const fs::path two = home_for("two" + std::to_string(n), disc);
      const fs::path one = home_for("one" + std::to_string(n), disc);
      ++n;
      // Each runs twice, so the second appends to (or replaces) the first.
      for (int round = 0; round < 2; ++round) {
        Events two_events, one_events;
        const Outputs a = two_passes(two, o, two_events);
        const Outputs b = one_walk(one, o, one_events);
        expect_alike(b, one_events, a, two_events);
        if (!image) {
          // The conversion took the walk's listings: none read again.
          EXPECT_EQ(b.listings, scan_listings(one));
          EXPECT_GT(a.listings, b.listings);
        }
      }
    }
  }
  // The fixture shows what it is there for (lengths skipped, dates kept).
  const std::string bbs = read_file(tmp.path / "two1" / "MYCD.BBS");
  for (const char* line : {"A.ZIP  3712  Alpha\r\n", "C.ZIP  27748  Gamma\r\n", "README.TXT  1  upper\r\n",
                           "readme.txt  2  lower\r\n", "NOTE.TXT  3  first in byte order\r\n", "N.ZIP  1  "}) {
    EXPECT_NE(bbs.find(line), std::string::npos) << line << "\n" << bbs;
  }
  EXPECT_NE(read_file(tmp.path / "two0" / "MYCD.DAT").find("ALIAS\\DEEPER  "), std::string::npos);
  EXPECT_NE(read_file(tmp.path / "two0" / "MYCD.LOG").find("GONE.ZIP"), std::string::npos);
}

TEST_F(ScanAndConvert, ADirectoryFileThatIsNotWrittenLeavesTheConversionsFilesAsTheyWere) {
  const fs::path home = home_for("home", tmp.path / "tree");
  // Options given, so every directory is written as it is walked.
  const Options o{"given", 0, 1, false, false, false};
  Events first;
  const Outputs before = one_walk(home, o, first);
  ASSERT_EQ(before.conversion, JobEnd::finished);
  ASSERT_NE(before.bbs, "");
  tree("KILO/FILES.BBS", "C.ZIP  27K  Gamma changed\r\n");
  // The first settle of a written file is the directory file's, at the end
  // of the walk: it loses what it held, as on a full disk.
  dos::Faults faults;
  faults.fail_close_at = 1;
  faults.host_errno = 28;
  dos::inject_faults(faults);
  Events events;
  const Outputs after = one_walk(home, o, events);
  dos::clear_faults();
  EXPECT_EQ(after.scan, JobEnd::failed);
  EXPECT_EQ(after.conversion, std::nullopt);
  EXPECT_EQ(after.dat, before.dat);
  EXPECT_EQ(after.bbs, before.bbs);
  EXPECT_EQ(after.all, before.all);
  EXPECT_EQ(after.log, before.log);
  // The changed directory was converted on the way, and then let go.
  EXPECT_NE(std::find(events.seen.begin(), events.seen.end(), "entry C.ZIP  27748  Gamma changed"), events.seen.end());
  std::vector<std::string> left;
  for (const fs::directory_entry& e : fs::directory_iterator(home)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"MYCD.ALL", "MYCD.BBS", "MYCD.DAT", "MYCD.LOG", "drives"}));
}

// Takes a directory's description file away as soon as the scan has told
// its line, before the directory is converted.
class TakesAway : public Events {
 public:
  TakesAway(fs::path file, std::string line) : file_(std::move(file)), line_(std::move(line)) {}
  void listed(const std::string& line) override {
    Events::listed(line);
    if (line == line_) fs::remove(file_);
  }

 private:
  fs::path file_;
  std::string line_;
};

TEST_F(ScanAndConvert, TheDescriptionFileTheWalkJudgedIsTheOneConverted) {
  const fs::path home = home_for("home", tmp.path / "tree");
  const fs::path kilo = tmp.path / "tree" / "KILO" / "FILES.BBS";
  // KILO is the fourth directory in the walk's order.
  for (const Options& o : {Options{"given", 0, 1, false, false, false}, Options{"decided", 0, 1, true, false, false}}) {
    SCOPED_TRACE(o.name);
    tree("KILO/FILES.BBS", "C.ZIP  27K  Gamma\r\n");
    TakesAway events(kilo, "KILO  4");
    const Outputs out = one_walk(home, o, events);
    ASSERT_FALSE(fs::exists(kilo));
    EXPECT_EQ(out.conversion, JobEnd::finished);
    EXPECT_NE(out.dat.find("\r\nKILO  4\r\n"), std::string::npos) << out.dat;
    EXPECT_NE(out.bbs.find("(TR_CDDIR)  4  D:\\KILO\r\nC.ZIP  27748  Gamma\r\n"), std::string::npos) << out.bbs;
    EXPECT_EQ(out.log.find("doesn't exist skip directory"), std::string::npos) << out.log;
  }
}

TEST_F(ScanAndConvert, AnOpenThatFailsIsNeverPassedOverAndLeavesTheLinesAsALookFindsThem) {
  const fs::path home = home_for("home", tmp.path / "tree");
  const Options o{"given", 0, 1, false, false, false};
  Events quiet;
  const Outputs clean = one_walk(home, o, quiet);
  ASSERT_EQ(clean.conversion, JobEnd::finished);
  bool description_struck = false;
  // Every look and open of a file on the disc counts, its description
  // files' and its entries' alike.
  for (int n = 1; n <= 60; ++n) {
    SCOPED_TRACE(n);
    use(home);
    int struck = 0;
    dos::set_critical_error_hook([&](int code) { struck += code == dos::Faults{}.error_code; });
    dos::Faults faults;
    faults.fail_open_at = n;
    dos::inject_faults(faults);
    Events events;
    const ScanAndConvertOutcome outcome = scan_and_convert(scan_job("MYCD", ""), conversion(o), events, events);
    dos::clear_faults();
    dos::set_critical_error_hook(nullptr);
    dos::drop_listing_cache();
    Outputs out;
    read_outputs(home, out);
    if (struck > 0) {
      const bool clean_end = outcome.scan.end == JobEnd::finished && !outcome.scan.skipped && outcome.conversion &&
                             outcome.conversion->end == JobEnd::finished && !outcome.conversion->skipped;
      EXPECT_FALSE(clean_end) << "a fault passed over";
    }
    if (outcome.scan.end == JobEnd::finished) {
      EXPECT_EQ(out.dat, clean.dat);
    }
    if (out.log.find("FILES.BBS doesn't exist skip directory") != std::string::npos) description_struck = true;
  }
  EXPECT_TRUE(description_struck) << "no fault struck a description file";
}

TEST_F(ScanAndConvert, OddDescriptionFilesAreJudgedAsTheTwoPassesJudgeThem) {
  const fs::path root = tmp.path / "tree";
  tree("LOCKED/FILES.BBS", "O.ZIP  locked away\r\n");
  tree("LOCKED/O.ZIP", "o");
  ASSERT_EQ(::chmod((root / "LOCKED" / "FILES.BBS").c_str(), 0), 0);
  fs::create_directories(root / "PIPE");
  ASSERT_EQ(::mkfifo((root / "PIPE" / "FILES.BBS").c_str(), 0644), 0);
  fs::create_directories(root / "ADIR" / "FILES.BBS");
  tree("LINKED/P.ZIP", "p");
  fs::create_symlink("../KILO/FILES.BBS", root / "LINKED" / "FILES.BBS");
  fs::create_directories(root / "DANGLING");
  fs::create_symlink("nowhere", root / "DANGLING" / "FILES.BBS");
  tmp.write("outside.bbs", "Q.ZIP  outside the drive\r\n");
  fs::create_directories(root / "OUTSIDE");
  fs::create_symlink(tmp.path / "outside.bbs", root / "OUTSIDE" / "FILES.BBS");
  // A description file in another case than the setting's.
  tree("CASED/files.bbs", "R.ZIP  lower case\r\n");
  int n = 0;
  for (const Options& o : {Options{"given", 0, 1, false, false, false}, Options{"decided", 0, 1, true, false, false}}) {
    SCOPED_TRACE(o.name);
    const fs::path two = home_for("two" + std::to_string(n), root);
    const fs::path one = home_for("one" + std::to_string(n), root);
    ++n;
    Events two_events, one_events;
    const Outputs a = two_passes(two, o, two_events);
    const Outputs b = one_walk(one, o, one_events);
    expect_alike(b, one_events, a, two_events);
    // The fixture shows what it is there for.
    const std::vector<std::string> scan = said(two_events, true);
    EXPECT_NE(std::find(scan.begin(), scan.end(), "scan skip description file unreadable OUTSIDE"), scan.end());
    for (const char* line : {"\r\nLINKED  ", "\r\nCASED  "}) EXPECT_NE(a.dat.find(line), std::string::npos) << a.dat;
    for (const char* line : {"\r\nDANGLING  ", "\r\nOUTSIDE  ", "\r\nPIPE  ", "\r\nADIR  "}) {
      EXPECT_EQ(a.dat.find(line), std::string::npos) << a.dat;
    }
  }
}

}  // namespace
}  // namespace vlm::test
