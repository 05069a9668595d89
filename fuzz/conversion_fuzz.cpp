// A whole conversion in the memory machine on a directory file and
// description files from the input, run twice: once as it comes, once onto
// earlier output with a write limit or a failing close. The second run
// either appends exactly what the first appended or nothing at all. Then
// the disc is scanned and converted in one walk, which must write what the
// scan followed by the conversion writes.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "convert/conversion.h"
#include "convert/scan_and_convert.h"
#include "dos/paths.h"
#include "scan/directory_scan.h"
#include "fuzz_check.h"
#include "support/test_machine.h"
#include "testkit/dos_faults.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder for each input, removed with everything in it when the object goes, so no output
// carries over from one input to the next.
struct Home {
  fs::path path;
  Home() {
    std::string name = (fs::temp_directory_path() / "vlmfuzzXXXXXX").string();
    // mkdtemp writes the chosen name over the six X's in place, so it needs the string's own
    // buffer, and `path` is taken only afterwards.
    if (::mkdtemp(name.data()) == nullptr) std::abort();
    path = name;
  }
  ~Home() {
    std::error_code ec;
    // The error_code form reports a failed removal in `ec`, where the other form would throw out
    // of the destructor and end the process.
    fs::remove_all(path, ec);
  }
  // A copy would hold the same path, and the first of the two to go would delete the folder under
  // the other.
  Home(const Home&) = delete;
  Home& operator=(const Home&) = delete;

  void write(const std::string& relative, std::string_view bytes) const {
    const fs::path p = path / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // A file that is missing reads as an empty string, so the comparisons below can't tell the two
  // apart.
  std::string read(const std::string& relative) const {
    std::ifstream in(path / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// Answers every failed open with go_on, so a conversion carries on without anybody to ask.
struct AnswerGoOn : vlm::ConversionReport {
  vlm::OpenAnswer open_failed(vlm::OpenFailure, const std::string&, const std::optional<vlm::dos::Failure>&) override {
    return vlm::OpenAnswer::go_on;
  }
};

// The folders are relative and count from the home given to set_home, which therefore has to be
// called before a conversion runs.
vlm::ConversionJob job(int date_stamps, int filelength) {
  vlm::ConversionJob j;
  j.cd = "MYCD";
  j.date_stamps_mode = date_stamps;
  j.filelength_mode = filelength;
  j.home_dir = ".";
  j.cdrom_drive = "D:";
  j.script_dir = "SCRIPTS";
  j.log_dir = "LOGS";
  j.descr_name = "FILES.BBS";
  return j;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // The order of these reads is the input format: moving one gives the saved inputs another
  // meaning.
  const int date_stamps = input.ConsumeBool() ? 1 : 0;
  const int filelength = input.ConsumeBool() ? 1 : 0;
  const bool close_fault = input.ConsumeBool();
  const int fault_at = input.ConsumeIntegralInRange<int>(0, 4000);
  const std::string dat = input.ConsumeRandomLengthString(2000);
  const std::string alt = input.ConsumeRandomLengthString(2000);
  const std::string bbs = input.ConsumeRemainingBytesAsString();

  const Home home;
  home.write("MYCD.DAT", dat);
  home.write("drives/D/GAMES/FILES.BBS", bbs);
  home.write("drives/D/GAMES/GAME.ZIP", "12345");
  home.write("drives/D/GAMES/TOOL.ARJ", "1234567");
  home.write("drives/D/GAMES/SUB/FILES.BBS", "GAME.ZIP  1  below\r\n");
  home.write("drives/D/ALT.BBS", alt);
  fs::create_directories(home.path / "SCRIPTS");
  fs::create_directories(home.path / "LOGS");

  vlm::test::TestMachine tm;
  vlm::dos::set_home(home.path.string());
  AnswerGoOn report;
  const vlm::JobOutcome first = vlm::convert_cd(job(date_stamps, filelength), report);
  const std::string script = home.read("SCRIPTS/MYCD.BBS");
  const std::string list = home.read("SCRIPTS/MYCD.ALL");
  if (first.end == vlm::JobEnd::finished) FUZZ_CHECK(home.read("LOGS/MYCD.LOG").ends_with("-----"));

  const std::string earlier = "(TR_CDDIR)  9  D:\\EARLIER\r\n";
  // Replaces what the first run wrote, which `script` and `list` already hold, so the second run
  // starts from one known line.
  home.write("SCRIPTS/MYCD.BBS", earlier);
  home.write("SCRIPTS/MYCD.ALL", earlier);
  vlm::dos::Faults faults;
  if (close_fault) {
    // Folds 0 to 4000 into 0 to 4: 4000 gives 0 and 7 gives 2.
    faults.fail_close_at = fault_at % 5;
  } else {
    faults.write_limit = fault_at;
  }
  vlm::dos::inject_faults(faults);
  const vlm::JobOutcome second = vlm::convert_cd(job(date_stamps, filelength), report);
  // Cleared before the runs below, which are compared with each other and must not meet the fault.
  vlm::dos::clear_faults();
  if (second.end == vlm::JobEnd::finished) {
    // One way only: the fault may stop the second run where the first finished, but a second run
    // that finishes needs a first that did.
    FUZZ_CHECK(first.end == vlm::JobEnd::finished);
    FUZZ_CHECK(home.read("SCRIPTS/MYCD.BBS") == earlier + script);
    FUZZ_CHECK(home.read("SCRIPTS/MYCD.ALL") == earlier + list);
  } else {
    // Both files must be untouched, even if the fault came after part of the output was written.
    FUZZ_CHECK(home.read("SCRIPTS/MYCD.BBS") == earlier);
    FUZZ_CHECK(home.read("SCRIPTS/MYCD.ALL") == earlier);
  }

  // Options decided per file too, as the command line decides them.
  vlm::ConversionJob walked = job(date_stamps, filelength);
  // Puts script, list and log straight into the home, where `outputs` looks for them.
  walked.script_dir = walked.log_dir = ".";
  // Bits already drawn are used again: a close fault turns both automatic options on, and an odd
  // `fault_at` such as 7 joins continuations.
  walked.auto_length_column = walked.auto_date_stamps = close_fault;
  walked.join_continuations = fault_at % 2 == 1;
  vlm::ScanJob scan;
  scan.cd = "MYCD";
  scan.cdrom_drive = "D:";
  scan.descr_name = "FILES.BBS";
  scan.home = ".";
  vlm::ScanReport quiet;
  auto outputs = [&] {
    std::string all;
    // The NUL after each file marks where it ends, so "ab" then "" differs from "a" then "b".
    // Removing the files afterwards lets the next run start without them.
    for (const char* name : {"MYCD.DAT", "MYCD.BBS", "MYCD.ALL", "MYCD.LOG"}) all += home.read(name) + '\0';
    for (const char* name : {"MYCD.DAT", "MYCD.BBS", "MYCD.ALL", "MYCD.LOG"}) fs::remove(home.path / name);
    return all;
  };
  // Called for its removal alone: the MYCD.DAT made from the input must be gone before the scan.
  outputs();
  const bool scanned = vlm::scan_cd(scan, quiet).end == vlm::JobEnd::finished;
  const vlm::JobEnd converted = vlm::convert_cd(walked, report).end;
  const std::string two_passes = outputs();
  const vlm::ScanAndConvertOutcome one = vlm::scan_and_convert(scan, walked, quiet, report);
  FUZZ_CHECK((one.scan.end == vlm::JobEnd::finished) == scanned);
  // The ends must agree even when the conversion did not finish. After a failed scan neither this
  // nor the bytes are compared.
  FUZZ_CHECK(!scanned || (one.conversion && one.conversion->end == converted));
  FUZZ_CHECK(!scanned || outputs() == two_passes);
  return 0;
}
