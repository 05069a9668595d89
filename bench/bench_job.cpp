// The whole job of the real program (a scan, then a conversion, driven by keys
// in tmux) against what the same work costs at least: the floor program
// (bench_floor) and find over the same disc. Everything is CPU time, user and
// system. Each round runs all of them back to back (the order turned round
// every other round), so each ratio is taken within one round; the median of
// the rounds counts. Start-up is left out: the program's CPU is read while it
// waits at its menus, right before and after each part, and the start-up of
// find and the floor (their cost on an empty disc) is taken off theirs.
//
//   bench_job VELMORA FLOOR DISCS_DIR [ROUNDS [SHAPE...]]
//
// Shapes: 100k (1,000 x 100), 1M (10,000 x 100), wide (10 x 10,000), deep
// (100 chains x 40 levels x 25), real (400 chains x 3 levels x 60 named, every
// fifth of them missing, as discs that lost files since their lists were
// made). Exits 1 when a median passes its limit even
// after a second set of rounds, 2 when something could not be measured.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_discs.h"
#include "bench_process.h"

namespace fs = std::filesystem;

namespace {

constexpr double job_limit = 1.10;   // whole job / floor
constexpr double scan_limit = 1.10;  // scan / find -type d
constexpr long rss_limit_kib = 3 * 1024;  // peak above the main menu

struct Tools {
  std::string velmora;
  std::string floor;
};

struct Round {
  double scan = 0;
  double convert = 0;
  double floor = 0;
  double find_files = 0;
  double find_dirs = 0;
  long rss_menu = 0;
  long rss_peak = 0;
};

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> find_files(const fs::path& disc) {
  return {"find", disc.string(), "-type", "f", "-printf", "%s\\n"};
}
std::vector<std::string> find_dirs(const fs::path& disc) { return {"find", disc.string(), "-type", "d"}; }
std::vector<std::string> floor_command(const Tools& t, const fs::path& home) {
  return {t.floor, (home / "drives" / "D").string(), (home.parent_path() / "floor").string(), "BENCH", "FILES.BBS"};
}

// Scan and conversion in the real program, from a fresh start; false with a
// message on stderr when a screen did not come.
bool program_round(const Tools& t, const fs::path& home, Round& r) {
  for (const char* ext : {".DAT", ".BBS", ".ALL", ".LOG"}) fs::remove(home / (std::string("BENCH") + ext));
  bench::Pane pane(t.velmora, home);
  const pid_t pid = pane.pid();
  auto fail = [&](const char* what) {
    std::fprintf(stderr, "no %s; the screen was:\n%s\n", what, pane.screen().c_str());
    return false;
  };
  if (pid == 0 || !pane.wait_for("V E R S I O N")) return fail("main menu");
  bench::settled_cpu(pid);
  r.rss_menu = bench::status_kib(pid, "VmRSS");

  pane.keys({"Enter"});
  if (!pane.wait_for("View Logfile")) return fail("Conversion menu");
  pane.keys({"Enter"});
  if (!pane.wait_for("D I R E C T O R Y  S C A N N E R")) return fail("scanner");
  pane.text("BENCH");
  pane.keys({"Enter"});
  if (!pane.wait_for("Start Dir-Scan")) return fail("scanner menu");
  const double before_scan = bench::settled_cpu(pid);
  pane.keys({"Enter"});
  if (!pane.wait_for("Scanning successful finished", std::chrono::seconds(900))) return fail("scan result");
  r.scan = bench::settled_cpu(pid) - before_scan;
  pane.keys({"Down", "Down", "Down", "Enter"});
  if (!pane.wait_for("V E R S I O N")) return fail("main menu after the scan");

  pane.keys({"Enter"});
  if (!pane.wait_for("View Logfile")) return fail("Conversion menu");
  pane.keys({"Down", "Down", "Down", "Enter"});
  if (!pane.wait_for("Start Conversion")) return fail("converter menu");
  const double before_convert = bench::settled_cpu(pid);
  pane.keys({"Enter"});
  if (!pane.wait_for("Conversion successful finished", std::chrono::seconds(900))) return fail("conversion result");
  r.convert = bench::settled_cpu(pid) - before_convert;
  r.rss_peak = bench::status_kib(pid, "VmHWM");
  return r.scan > 0 && r.convert > 0 && r.rss_menu > 0;
}

// The program's outputs must be the floor's, or the floor did other work.
bool same_outputs(const fs::path& home, const bench::Shape& shape) {
  const fs::path floor = home.parent_path() / "floor";
  for (const char* ext : {".DAT", ".BBS", ".ALL"}) {
    const std::string name = std::string("BENCH") + ext;
    const std::string mine = read_all(home / name);
    if (mine.empty() || mine != read_all(floor / name)) {
      std::fprintf(stderr, "%s of the program and of the floor differ\n", name.c_str());
      return false;
    }
  }
  const std::string script = read_all(home / "BENCH.BBS");
  const long lines = std::count(script.begin(), script.end(), '\n');
  if (lines != shape.entries() + shape.directories()) {
    std::fprintf(stderr, "the script file has %ld lines, not %ld\n", lines, shape.entries() + shape.directories());
    return false;
  }
  return true;
}

struct StartUp {
  double floor = 0;
  double find = 0;
};

// What find and the floor cost on an empty disc: their own start-up.
bool measure_start_up(const Tools& t, const fs::path& discs, StartUp& s) {
  const fs::path home = bench::make_disc(discs, bench::Shape{"empty", 0, 1, 0});
  const fs::path disc = home / "drives" / "D";
  std::vector<double> floor, find;
  for (int i = 0; i < 7; ++i) {
    floor.push_back(bench::cpu_of_command(floor_command(t, home)));
    find.push_back(bench::cpu_of_command(find_files(disc)));
  }
  if (*std::min_element(floor.begin(), floor.end()) < 0 || *std::min_element(find.begin(), find.end()) < 0) return false;
  s.floor = bench::median(floor);
  s.find = bench::median(find);
  return true;
}

bool one_round(const Tools& t, const fs::path& home, const StartUp& s, bool reversed, Round& r) {
  const fs::path disc = home / "drives" / "D";
  auto others = [&] {
    r.floor = bench::cpu_of_command(floor_command(t, home)) - s.floor;
    r.find_files = bench::cpu_of_command(find_files(disc)) - s.find;
    r.find_dirs = bench::cpu_of_command(find_dirs(disc)) - s.find;
    return r.floor > 0 && r.find_files > 0 && r.find_dirs > 0;
  };
  if (reversed) return program_round(t, home, r) && others();
  return others() && program_round(t, home, r);
}

struct Summary {
  double job = 0, convert = 0, scan = 0;  // median ratios
  double job_lo = 0, job_hi = 0;
  long rss_menu = 0, rss_peak = 0;
  Round seconds;  // medians
};

Summary summarise(const std::vector<Round>& rounds) {
  Summary s;
  std::vector<double> job, convert, scan, lo;
  std::vector<double> a, b, c, d, e;
  for (const Round& r : rounds) {
    job.push_back((r.scan + r.convert) / r.floor);
    convert.push_back(r.convert / r.find_files);
    scan.push_back(r.scan / r.find_dirs);
    a.push_back(r.scan), b.push_back(r.convert), c.push_back(r.floor), d.push_back(r.find_files),
        e.push_back(r.find_dirs);
    s.rss_menu = std::max(s.rss_menu, r.rss_menu);
    s.rss_peak = std::max(s.rss_peak, r.rss_peak);
  }
  s.job = bench::median(job);
  s.convert = bench::median(convert);
  s.scan = bench::median(scan);
  s.job_lo = *std::min_element(job.begin(), job.end());
  s.job_hi = *std::max_element(job.begin(), job.end());
  s.seconds = Round{bench::median(a), bench::median(b), bench::median(c), bench::median(d), bench::median(e), 0, 0};
  // Peak against the menu of the same run.
  std::vector<double> grow;
  for (const Round& r : rounds) grow.push_back(static_cast<double>(r.rss_peak - r.rss_menu));
  s.rss_peak = s.rss_menu + static_cast<long>(bench::median(grow));
  return s;
}

bool within_limits(const Summary& s) {
  return s.job <= job_limit && s.scan <= scan_limit && s.rss_peak - s.rss_menu <= rss_limit_kib;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_job VELMORA FLOOR DISCS_DIR [ROUNDS [SHAPE...]]\n");
    return 2;
  }
  const Tools tools{fs::absolute(argv[1]).string(), fs::absolute(argv[2]).string()};
  const fs::path discs = fs::absolute(argv[3]);
  const int rounds = argc > 4 ? std::max(7, std::atoi(argv[4])) : 7;
  const std::vector<bench::Shape> all = {
      {"100k", 1000, 1, 100}, {"1M", 10000, 1, 100}, {"wide", 10, 1, 10000}, {"deep", 100, 40, 25},
      {"real", 400, 3, 60, 5}};
  std::vector<bench::Shape> shapes;
  for (int i = 5; i < argc; ++i) {
    for (const bench::Shape& s : all) {
      if (s.name == argv[i]) shapes.push_back(s);
    }
  }
  if (argc <= 5) shapes = all;

  StartUp start_up;
  if (!measure_start_up(tools, discs, start_up)) {
    std::fprintf(stderr, "find or the floor does not run\n");
    return 2;
  }
  std::printf("CPU seconds, medians of %d paired rounds; ratios are medians of per-round ratios\n", rounds);
  std::printf("%-5s %8s %7s %7s %7s %7s %7s  %-16s %9s %9s  %s\n", "disc", "entries", "scan", "convert", "floor",
              "find -f", "find -d", "job/floor (range)", "conv/find", "scan/find", "RSS KiB: menu+peak");
  std::fflush(stdout);
  int status = 0;
  for (const bench::Shape& shape : shapes) {
    const fs::path home = bench::make_disc(discs, shape);
    Round warm;
    if (!one_round(tools, home, start_up, false, warm) || !same_outputs(home, shape)) return 2;
    std::vector<Round> done;
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < rounds; ++i) {
        Round r;
        if (!one_round(tools, home, start_up, i % 2 == 1, r)) return 2;
        done.push_back(r);
      }
      // A median past a limit is measured again before it counts.
      if (within_limits(summarise(done))) break;
    }
    const Summary s = summarise(done);
    std::printf("%-5s %8ld %7.3f %7.3f %7.3f %7.3f %7.3f  %4.2f (%4.2f-%4.2f) %9.2f %9.2f  %ld+%ld\n", shape.name.c_str(),
                shape.entries(), s.seconds.scan, s.seconds.convert, s.seconds.floor, s.seconds.find_files,
                s.seconds.find_dirs, s.job, s.job_lo, s.job_hi, s.convert, s.scan, s.rss_menu, s.rss_peak - s.rss_menu);
    std::fflush(stdout);
    if (!within_limits(s)) status = 1;
  }
  std::printf("limits: job/floor <= %.2f, scan/find -d <= %.2f, peak RSS <= menu + %ld KiB (%zu rounds%s)\n",
              job_limit, scan_limit, rss_limit_kib, static_cast<std::size_t>(rounds),
              status == 0 ? ", all met" : ", some missed twice");
  return status;
}
