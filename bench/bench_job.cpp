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
//
// Then, per shape, `velmora job` on the command line with its options
// decided for each description file (its default) against the same job with
// them given as they are decided, in paired rounds of their own (the order
// turned round every other round): the job's CPU, and that of `velmora
// convert` alone. Both write the same bytes, which is checked.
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
constexpr double decided_limit = 1.02;    // job with the options decided / with them given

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

// The command line's job (or its conversion alone, on the directory file
// the job left) in the home, its options decided per description file or
// given; its CPU seconds, -1 when it failed.
double command_cpu(const Tools& t, const fs::path& home, const std::string& command, bool decided) {
  const std::vector<const char*> outputs = command == "job" ? std::vector<const char*>{".DAT", ".BBS", ".ALL", ".LOG"}
                                                            : std::vector<const char*>{".BBS", ".ALL", ".LOG"};
  for (const char* ext : outputs) fs::remove(home / (std::string("BENCH") + ext));
  std::vector<std::string> args = {t.velmora, command, "BENCH", "--quiet"};
  // What every description file of the synthetic discs decides: their
  // second column is a number but not the file's length.
  if (!decided) args.insert(args.end(), {"--length-column", "no", "--date-stamps", "keep"});
  const bench::ChildCost c = bench::run_child(
      args, {"PATH=/usr/local/bin:/usr/bin:/bin", "LC_ALL=C", "VELMORA=" + home.string()}, home.string(), true);
  // A disc with missing files ends its job with 1.
  return c.status == 0 || c.status == 1 ? c.cpu : -1;
}

struct DecidedRatios {
  double job = 0, convert = 0;              // medians of decided / given
  double job_given = 0, convert_given = 0;  // median CPU seconds, options given
};

bool decided_rounds(const Tools& t, const fs::path& home, int rounds, DecidedRatios& out) {
  std::vector<double> job, convert, job_given, convert_given;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < rounds; ++i) {
      for (const std::string command : {"job", "convert"}) {
        const bool decided_first = i % 2 == 0;
        const double first = command_cpu(t, home, command, decided_first);
        const std::string first_script = read_all(home / "BENCH.BBS");
        const double second = command_cpu(t, home, command, !decided_first);
        if (first <= 0 || second <= 0) return false;
        if (first_script.empty() || first_script != read_all(home / "BENCH.BBS")) {
          std::fprintf(stderr, "decided and given options wrote different script files\n");
          return false;
        }
        const double decided = decided_first ? first : second;
        const double given = decided_first ? second : first;
        (command == "job" ? job : convert).push_back(decided / given);
        (command == "job" ? job_given : convert_given).push_back(given);
      }
    }
    out = {bench::median(job), bench::median(convert), bench::median(job_given), bench::median(convert_given)};
    // A median past the limit is measured again before it counts.
    if (out.job <= decided_limit) break;
  }
  return true;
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
  std::vector<std::pair<bench::Shape, fs::path>> decided_shapes;
  // BENCH_DECIDED_ONLY=1: only the command line's decided/given rounds.
  const bool decided_only = std::getenv("BENCH_DECIDED_ONLY") != nullptr;
  for (const bench::Shape& shape : shapes) {
    const fs::path home = bench::make_disc(discs, shape);
    if (decided_only) {
      decided_shapes.emplace_back(shape, home);
      continue;
    }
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
    decided_shapes.emplace_back(shape, home);
  }
  std::printf("command line, options decided per description file / given (CPU seconds given):\n");
  for (const auto& [shape, home] : decided_shapes) {
    DecidedRatios d;
    if (!decided_rounds(tools, home, rounds, d)) return 2;
    std::printf("%-5s job %5.3f (%6.3f s)  convert %5.3f (%6.3f s)\n", shape.name.c_str(), d.job, d.job_given,
                d.convert, d.convert_given);
    std::fflush(stdout);
    if (d.job > decided_limit) status = 1;
  }
  std::printf("limits: job/floor <= %.2f, scan/find -d <= %.2f, peak RSS <= menu + %ld KiB, job decided/given <= "
              "%.2f (%zu rounds%s)\n",
              job_limit, scan_limit, rss_limit_kib, decided_limit, static_cast<std::size_t>(rounds),
              status == 0 ? ", all met" : ", some missed twice");
  return status;
}
