// `velmora shelf` over 40 CD-ROM images of 2,500 files each (100,000 files
// in all), with 1 and with 8 jobs, against one `find -type f -printf '%s\n'`
// over the 40 images' primary views as folders, in paired rounds of the
// same run: wall time and CPU (user and system, the shelf's child processes
// included) of each, and the ratios of the shelf's wall time to the find's.
// The command line never pauses, so the shelf's time is its work alone.
//
//   bench_shelf VELMORA WORK_DIR [ROUNDS]
//
// The discs are made with xorriso: 25 directories of 99 files and a
// FILES.BBS each; half the discs with a length column and date stamps, so
// the automatic options are decided both ways. Exits 1 when the shelf with 8
// jobs takes more wall time than the find, 2 when something could not be
// measured.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_common.h"
#include "bench_discs.h"
#include "bench_process.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int disc_count = 40;
constexpr int dirs_per_disc = 25;
constexpr int files_per_dir = 99;  // and FILES.BBS: 2,500 files a disc

using Cost = bench::ChildCost;

// Runs argv in `dir` with VELMORA set to it and every output discarded. Its
// CPU time counts the children the program waited for (Linux adds them to
// its own usage).
Cost run(std::vector<std::string> args, const fs::path& dir) {
  return bench::run_child(std::move(args),
                          {"PATH=/usr/local/bin:/usr/bin:/bin", "LC_ALL=C", "VELMORA=" + dir.string()}, dir, true);
}

bool run_quietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Disc `n`'s tree, made into an image whose primary view is then extracted.
bool make_disc(const fs::path& work, int n, fs::path& image, fs::path& view) {
  const std::string name = "disc" + bench::digits(n, 2);
  const fs::path tree = work / "trees" / name;
  image = work / "images" / (name + ".iso");
  view = work / "views" / name;
  const bool stamped = n % 2 == 0;
  for (int dir = 1; dir <= dirs_per_disc; ++dir) {
    const fs::path at = tree / ("dir" + bench::digits(dir, 5));
    fs::create_directories(at);
    std::string bbs;
    for (int f = 1; f <= files_per_dir; ++f) {
      const std::string file = "f" + bench::digits(f, 5) + ".zip";
      const long index = static_cast<long>(n) * 100000 + dir * 1000 + f;
      const std::size_t size = static_cast<std::size_t>(1 + (index * 7919) % 1500);
      std::ofstream(at / file, std::ios::binary) << std::string(size, 'x');
      bbs += "F" + bench::digits(f, 5) + ".ZIP  ";
      if (stamped) bbs += std::to_string(size) + "  03-07-95 ";
      bbs += "Description of file " + std::to_string(f) + " in directory " + std::to_string(dir) + "\r\n";
    }
    std::ofstream(at / "files.bbs", std::ios::binary) << bbs;
  }
  fs::create_directories(image.parent_path());
  if (!run_quietly("xorriso -as mkisofs --norock -iso-level 1 -o '" + image.string() + "' '" + tree.string() + "'"))
    return false;
  fs::remove_all(tree);
  return run_quietly("xorriso -osirrox on -read_fs ecma119 -indev '" + image.string() + "' -extract / '" +
                     view.string() + "'") &&
         run_quietly("chmod -R u+w '" + view.string() + "'");
}

// A home whose working files all go into it; emptied of them before a run.
void make_home(const fs::path& home) {
  fs::create_directories(home);
  std::string dirs;
  for (const char* slot : {".", "D:", ".", ".", "true", "FILES.BBS"}) bench::write_slot(dirs, slot);
  dirs.append(206, '\0');
  std::ofstream(home / "vlmdirs.ini", std::ios::binary) << dirs;
}

void clear_home(const fs::path& home) {
  for (const fs::directory_entry& e : fs::directory_iterator(home)) {
    const std::string name = e.path().filename().string();
    if (name != "vlmdirs.ini" && name != "vlmcolor.ini") fs::remove(e.path());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_shelf VELMORA WORK_DIR [ROUNDS]\n");
    return 2;
  }
  const std::string velmora = fs::absolute(argv[1]).string();
  const fs::path work = fs::absolute(argv[2]);
  const int rounds = argc > 3 ? std::max(3, std::atoi(argv[3])) : 5;

  std::vector<std::string> images, views;
  const auto made = bench::Clock::now();
  for (int n = 1; n <= disc_count; ++n) {
    fs::path image, view;
    if (!make_disc(work, n, image, view)) {
      std::fprintf(stderr, "xorriso could not make or read disc %d\n", n);
      return 2;
    }
    images.push_back(image.string());
    views.push_back(view.string());
  }
  std::printf("made %d images in %.1f s\n", disc_count, bench::seconds_since(made));
  const fs::path home = work / "home";
  make_home(home);

  auto shelf = [&](const char* jobs) {
    clear_home(home);
    std::vector<std::string> args = {velmora, "shelf", "-j", jobs, "--quiet"};
    args.insert(args.end(), images.begin(), images.end());
    return run(args, home);
  };
  std::vector<std::string> find_args = {"find"};
  find_args.insert(find_args.end(), views.begin(), views.end());
  for (const char* a : {"-type", "f", "-printf", "%s\\n"}) find_args.emplace_back(a);

  std::vector<double> one_wall, one_cpu, eight_wall, eight_cpu, find_wall, find_cpu, one_ratio, eight_ratio;
  for (int i = 0; i <= rounds; ++i) {
    Cost one, eight, find;
    // The order turns round every round, so no one always finds warm caches.
    const int order = i % 3;
    for (int k = 0; k < 3; ++k) {
      switch ((order + k) % 3) {
        case 0: one = shelf("1"); break;
        case 1: eight = shelf("8"); break;
        case 2: find = run(find_args, home); break;
      }
    }
    if (one.status != 0 || eight.status != 0 || find.status != 0) {
      std::fprintf(stderr, "round %d could not be measured (statuses: -j 1 %d, -j 8 %d, find %d)\n", i, one.status,
                   eight.status, find.status);
      return 2;
    }
    if (i == 0) continue;  // a warm-up round for the caches
    one_wall.push_back(one.wall), one_cpu.push_back(one.cpu);
    eight_wall.push_back(eight.wall), eight_cpu.push_back(eight.cpu);
    find_wall.push_back(find.wall), find_cpu.push_back(find.cpu);
    one_ratio.push_back(one.wall / find.wall);
    eight_ratio.push_back(eight.wall / find.wall);
  }
  std::printf("shelf of %d images x %d files (%d files), medians of %d paired rounds (seconds)\n", disc_count,
              dirs_per_disc * (files_per_dir + 1), disc_count * dirs_per_disc * (files_per_dir + 1), rounds);
  std::printf("%-34s %8s %8s\n", "", "wall", "CPU");
  std::printf("%-34s %8.3f %8.3f\n", "velmora shelf -j 1", bench::median(one_wall), bench::median(one_cpu));
  std::printf("%-34s %8.3f %8.3f\n", "velmora shelf -j 8", bench::median(eight_wall), bench::median(eight_cpu));
  std::printf("%-34s %8.3f %8.3f\n", "find over the 40 primary views", bench::median(find_wall), bench::median(find_cpu));
  const double eight_vs_find = bench::median(eight_ratio);
  std::printf("shelf/find wall: -j 1 %.2f, -j 8 %.2f; limit: -j 8 below 1.00\n", bench::median(one_ratio), eight_vs_find);
  return eight_vs_find < 1.0 ? 0 : 1;
}
