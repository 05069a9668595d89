// Times a whole conversion run, headless on the memory machine, over a
// synthetic CD (lower-case names on disc, upper-case names in FILES.BBS with a
// length and a date column), against `find` listing the sizes of the same tree.
//
//   bench_convert            1,000 directories x 100 entries: both times, ratio
//   bench_convert rss N      converts N entries (100 per directory) and prints
//                            the peak resident set size
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "convert/conversion_screen.h"
#include "dos/paths.h"
#include "platform/memory_platform.h"
#include "screen/color_scheme.h"
#include "screen/primitives.h"
#include "screen/speaker.h"
#include "settings/dir_settings.h"

#include "bench_common.h"

namespace fs = std::filesystem;
using bench::Clock;
using bench::number;
using bench::seconds_since;

namespace {

constexpr int files_per_directory = 100;
constexpr int rounds = 3;



// Home with drives/D, the directory file BENCH.DAT and the output folders.
void make_cd(const fs::path& home, int directories) {
  // The DOS drive D: lives here below the home; the upper-case names written to the description
  // files below have to be matched to these lower-case ones.
  const fs::path tree = home / "drives" / "D";
  fs::create_directories(tree);
  fs::create_directories(home / "OUT");
  std::ofstream dat(home / "BENCH.DAT", std::ios::binary);
  // The first line names the script file; the lines after it pair each directory with its number,
  // such as "DIR0001  1".
  dat << "BENCH.BBS\r\n";
  for (int d = 1; d <= directories; ++d) {
    const fs::path dir = tree / ("dir" + number(d));
    fs::create_directory(dir);
    std::ofstream bbs(dir / "files.bbs", std::ios::binary);
    for (int f = 1; f <= files_per_directory; ++f) {
      const std::string name = "file" + number(f) + ".zip";
      // File f holds exactly f bytes, so the length column written below is true. The temporary
      // stream closes at the end of the statement, so only the two text files stay open.
      std::ofstream(dir / name, std::ios::binary) << std::string(static_cast<std::size_t>(f), 'x');
      bbs << "FILE" << number(f) << ".ZIP  " << f << "  01-02-96  Description of file " << f
          << " in directory " << d << "\r\n";
    }
    dat << "DIR" << number(d) << "  " << d << "\r\n";
  }
}

// Puts the process-wide state a conversion needs in place: platform, home, directory settings and
// window. The platform goes in before the window calls. The destructor takes back only the
// platform pointer, so the object must outlive each conversion run on it.
struct Machine {
  vlm::MemoryPlatform platform;
  explicit Machine(const fs::path& home) {
    vlm::set_platform(&platform);
    vlm::set_machine_speed(3);
    vlm::dos::set_home(home.string());
    vlm::set_slot(vlm::dir_settings.home_dir, ".");
    vlm::set_slot(vlm::dir_settings.cdrom_drive, "D:");
    vlm::set_slot(vlm::dir_settings.script_dir, "OUT");
    vlm::set_slot(vlm::dir_settings.log_dir, "OUT");
    vlm::set_slot(vlm::dir_settings.descr_name, "FILES.BBS");
    vlm::set_window(3, 2, 24, 79);
    vlm::set_back(vlm::color_scheme.window_back);
    vlm::clear_window();
    vlm::set_fore(vlm::color_scheme.window_fore);
  }
  ~Machine() { vlm::set_platform(nullptr); }
  // The global platform pointer refers to a member of this object, and a copy's destructor would
  // clear it while the first is still in use.
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
};

// One run from fresh outputs; false when it did not convert every entry.
bool convert(const fs::path& home, int directories, double& seconds) {
  fs::remove(home / "OUT" / "BENCH.BBS");
  fs::remove(home / "OUT" / "BENCH.ALL");
  // Without this, later rounds could reuse directory listings from earlier ones and look faster.
  // It stays outside the timed part.
  vlm::dos::drop_listing_cache();
  const auto start = Clock::now();
  const vlm::RunResult result = vlm::run_conversion("BENCH", 1, 1);
  seconds = seconds_since(start);
  if (result != vlm::RunResult::finished) return false;
  std::ifstream script(home / "OUT" / "BENCH.BBS", std::ios::binary);
  long lines = 0;
  std::string line;
  while (std::getline(script, line)) ++lines;
  // The script has one line per directory beside one per file: 1,000 directories give 1,000 x 101
  // = 101,000 lines. A skipped file makes the count fall short.
  return lines == static_cast<long>(directories) * (files_per_directory + 1);
}

// The time includes starting the shell and find itself; -1 means the command failed.
double time_find(const fs::path& tree) {
  const std::string command = "find '" + tree.string() + "' -type f -printf '%s\\n' > /dev/null";
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return seconds_since(start);
}

// The process id keeps runs at the same time in separate trees. An empty TMPDIR counts as unset.
fs::path make_base(const char* what) {
  const char* tmp_env = std::getenv("TMPDIR");
  return fs::path(tmp_env && *tmp_env ? tmp_env : "/tmp") /
         ("velmora-bench-" + std::string(what) + "-" + std::to_string(::getpid()));
}

int ratio_mode() {
  constexpr int directories = 1000;
  const fs::path home = make_base("convert");
  make_cd(home, directories);
  int status = 0;
  {
    // The inner block ends the machine before the tree it points to is removed.
    Machine machine(home);
    double t = 0;
    // Warm the host's caches for both, then keep the best of a few rounds.
    time_find(home / "drives" / "D");
    bool ok = convert(home, directories, t);
    double best_convert = 1e9;
    double best_find = 1e9;
    for (int r = 0; r < rounds && ok; ++r) {
      ok = convert(home, directories, t);
      best_convert = std::min(best_convert, t);
      const double f = time_find(home / "drives" / "D");
      // The -1 also becomes best_find, but clearing ok keeps it out of the printed ratio.
      if (f < 0) ok = false;
      best_find = std::min(best_find, f);
    }
    if (!ok) {
      std::fprintf(stderr, "the conversion did not convert every entry\n");
      status = 2;
    } else {
      std::printf("entries         %d (%d directories x %d)\n", directories * files_per_directory,
                  directories, files_per_directory);
      std::printf("convert         %.3f s\n", best_convert);
      std::printf("find -printf %%s %.3f s\n", best_find);
      // The target is only printed; missing it does not change the exit status.
      std::printf("ratio           %.2f (target <= 1.5)\n", best_convert / best_find);
    }
  }
  fs::remove_all(home);
  return status;
}

int rss_mode(int entries) {
  // Rounds down to whole directories, at least one: 250 entries become 2 directories and 200
  // files, 50 become 1 and 100. The count printed is the one really made.
  const int directories = std::max(1, entries / files_per_directory);
  const fs::path home = make_base("convert-rss");
  make_cd(home, directories);
  int status = 0;
  {
    Machine machine(home);
    double t = 0;
    if (!convert(home, directories, t)) {
      std::fprintf(stderr, "the conversion did not convert every entry\n");
      status = 2;
    } else {
      rusage usage{};
      // The peak covers the whole process, building the tree included, and never falls, so each
      // size needs a process of its own.
      getrusage(RUSAGE_SELF, &usage);
      std::printf("rss %d %ld\n", directories * files_per_directory, usage.ru_maxrss);
    }
  }
  fs::remove_all(home);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "rss") return rss_mode(std::atoi(argv[2]));
  if (argc != 1) {
    std::fprintf(stderr, "usage: bench_convert [rss ENTRIES]\n");
    return 1;
  }
  return ratio_mode();
}
