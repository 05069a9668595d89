// Times resolving every file of a synthetic CD (1,000 directories of 100
// lower-case files) through upper-case DOS paths, against `find` listing the
// sizes of the same tree. Prints both times and their ratio.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/files.h"
#include "dos/paths.h"

#include "bench_common.h"

namespace fs = std::filesystem;
using bench::Clock;
using bench::number;
using bench::seconds_since;

namespace {

constexpr int directories = 1000;
constexpr int files_per_directory = 100;
constexpr int rounds = 3;



// Resolves every file once from an empty listing cache; returns the time and
// whether every path reached its lower-case host file.
double time_resolve(const std::vector<std::string>& dos_paths, const fs::path& tree, bool& all_found) {
  vlm::dos::drop_listing_cache();
  std::size_t total = 0;
  std::size_t lower_case = 0;
  auto start = Clock::now();
  for (const std::string& p : dos_paths) {
    std::optional<std::string> host = vlm::dos::resolve(p);
    if (!host) continue;
    total += host->size();
    if (host->back() == 't') ++lower_case;  // ".../file0001.dat"
  }
  double t = seconds_since(start);
  all_found = lower_case == dos_paths.size() && total > tree.string().size() * dos_paths.size();
  return t;
}

// For comparison: opening each file and asking its length, and what the
// converter does per entry instead, taking the length without opening.
double time_open_length(const std::vector<std::string>& dos_paths, bool& all_opened) {
  vlm::dos::drop_listing_cache();
  std::size_t opened = 0;
  auto start = Clock::now();
  for (const std::string& p : dos_paths) {
    vlm::dos::File f = vlm::dos::open(p, vlm::dos::Mode::read);
    if (f.is_open() && f.length() == 1) ++opened;
  }
  double t = seconds_since(start);
  all_opened = opened == dos_paths.size();
  return t;
}

double time_file_length(const std::vector<std::string>& dos_paths, bool& all_measured) {
  vlm::dos::drop_listing_cache();
  std::size_t measured = 0;
  auto start = Clock::now();
  for (const std::string& p : dos_paths) {
    if (vlm::dos::regular_file_length(p) == 1) ++measured;
  }
  double t = seconds_since(start);
  all_measured = measured == dos_paths.size();
  return t;
}

double time_find(const fs::path& tree) {
  std::string command = "find '" + tree.string() + "' -type f -printf '%s\\n' > /dev/null";
  auto start = Clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return seconds_since(start);
}

}  // namespace

int main() {
  const char* tmp_env = std::getenv("TMPDIR");
  fs::path base = fs::path(tmp_env && *tmp_env ? tmp_env : "/tmp") /
                  ("velmora-bench-resolve-" + std::to_string(::getpid()));
  fs::path tree = base / "drives" / "D";
  fs::create_directories(tree);

  std::vector<std::string> dos_paths;
  dos_paths.reserve(directories * files_per_directory);
  for (int d = 1; d <= directories; ++d) {
    fs::path dir = tree / ("dir" + number(d));
    fs::create_directory(dir);
    for (int f = 1; f <= files_per_directory; ++f) {
      std::ofstream(dir / ("file" + number(f) + ".dat")) << "x";
      dos_paths.push_back("D:\\DIR" + number(d) + "\\FILE" + number(f) + ".DAT");
    }
  }
  vlm::dos::set_home(base.string());

  // Warm the host's caches for both, then keep the best of a few rounds.
  bool all_found = false;
  time_find(tree);
  time_resolve(dos_paths, tree, all_found);
  double best_resolve = 1e9;
  double best_find = 1e9;
  for (int r = 0; r < rounds; ++r) {
    best_resolve = std::min(best_resolve, time_resolve(dos_paths, tree, all_found));
    double f = time_find(tree);
    if (f < 0) {
      std::fprintf(stderr, "find failed\n");
      fs::remove_all(base);
      return 2;
    }
    best_find = std::min(best_find, f);
  }
  bool all_opened = false;
  double open_length = time_open_length(dos_paths, all_opened);
  bool all_measured = false;
  double file_length = time_file_length(dos_paths, all_measured);
  fs::remove_all(base);

  if (!all_found || !all_opened || !all_measured) {
    std::fprintf(stderr, "some paths did not resolve to their files\n");
    return 2;
  }
  double ratio = best_resolve / best_find;
  std::printf("files           %d (%d directories x %d)\n", directories * files_per_directory, directories,
              files_per_directory);
  std::printf("resolve         %.3f s\n", best_resolve);
  std::printf("find -printf %%s %.3f s\n", best_find);
  std::printf("ratio           %.2f (target <= 1.5)\n", ratio);
  std::printf("open + length   %.3f s (for comparison, not part of the ratio)\n", open_length);
  std::printf("file length     %.3f s (for comparison, not part of the ratio)\n", file_length);
  return 0;
}
