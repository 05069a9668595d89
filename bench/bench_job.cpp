// The real program's job against what the same work costs at least: the
// floor program (bench_floor), which writes the same directory file, script
// file and list, and find over the same disc. Everything is CPU time, user
// and system, in paired rounds: each round runs the program and what it is
// held against back to back (the order turned round every other round), so
// each ratio is taken within one round; the median of the rounds counts and
// the range is shown.
//
// First the command line's `velmora job` against the floor, its options
// given as the homes' settings read the discs (a length column, dates
// kept), so that it writes the floor's bytes, which is checked. It is one
// walk that scans and converts each directory as it lists it, so it is held
// to the floor's one-pass form (bench_floor --one-pass), which reads each
// directory once for both. Start-up is taken off both the same way, as each
// program's CPU on an empty disc.
//
// Then the screens (driven by keys in tmux): the scan, and the conversion
// started later from its own menu. The sysop may edit the directory file
// between the two, so the conversion reads the disc again on its own, and
// their sum against the floor is shown but not held to a limit. Held are
// the conversion alone against the floor (its two-pass form, a scan and a
// conversion of the directory file it wrote), the scan against find -type d
// and the peak resident size above the main menu. The program's CPU is
// read while it waits at its menus, right before and after each part, and
// the start-up of find and the floor is taken off theirs.
//
//   bench_job VELMORA FLOOR DISCS_DIR [ROUNDS [SHAPE...]]
//
// Shapes: 100k (1,000 x 100), 1M (10,000 x 100), wide (10 x 10,000), deep
// (100 chains x 40 levels x 25), real (400 chains x 3 levels x 60 named, every
// fifth of them missing, as discs that lost files since their lists were
// made). Exits 1 when a median passes its limit even after a second set of
// rounds, 2 when something could not be measured.
//
// Last, per shape, `velmora job` on the command line with its options
// decided for each description file (its default) against the same job with
// them given as they are decided, in paired rounds of their own: the job's
// CPU, and that of `velmora convert` alone. Both write the same bytes, which
// is checked.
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

constexpr double job_limit = 1.10;      // command line's job / floor
constexpr double convert_limit = 1.10;  // the screens' conversion / floor
constexpr double scan_limit = 1.10;     // the screens' scan / find -type d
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
// The floor in two passes (the screens' two runs) or one (the job's walk).
std::vector<std::string> floor_command(const Tools& t, const fs::path& home, bool one_pass = false) {
  std::vector<std::string> args = {t.floor, (home / "drives" / "D").string(), (home.parent_path() / "floor").string(),
                                   "BENCH", "FILES.BBS"};
  if (one_pass) args.emplace_back("--one-pass");
  return args;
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

using Options = std::vector<std::string>;

// What every description file of the synthetic discs decides: their second
// column is a number but not the file's length.
const Options decided_options = {"--length-column", "no", "--date-stamps", "keep"};
// What the homes' settings say, as the screens and the floor read the
// discs: that column is a length and is left out of the description.
const Options floor_options = {"--length-column", "yes", "--date-stamps", "keep"};

// The command line's job (or its conversion alone, on the directory file
// the job left) in the home with `options` (none: decided per description
// file); its CPU seconds, -1 when it failed.
double command_cpu(const Tools& t, const fs::path& home, const std::string& command, const Options& options) {
  const std::vector<const char*> outputs = command == "job" ? std::vector<const char*>{".DAT", ".BBS", ".ALL", ".LOG"}
                                                            : std::vector<const char*>{".BBS", ".ALL", ".LOG"};
  for (const char* ext : outputs) fs::remove(home / (std::string("BENCH") + ext));
  std::vector<std::string> args = {t.velmora, command, "BENCH", "--quiet"};
  args.insert(args.end(), options.begin(), options.end());
  const bench::ChildCost c = bench::run_child(
      args, {"PATH=/usr/local/bin:/usr/bin:/bin", "LC_ALL=C", "VELMORA=" + home.string()}, home.string(), true);
  // A disc with missing files ends its job with 1.
  return c.status == 0 || c.status == 1 ? c.cpu : -1;
}

struct StartUp {
  double floor = 0;
  double floor_one_pass = 0;
  double find = 0;
  double job = 0;  // the command line's
};

// What find, the floor and the command line's job cost on an empty disc:
// their own start-up. The job's is taken as the floor's is, so that both
// keep what the disc costs them; `--version` alone would leave the job's
// settings, home and lock in its figure while the floor's like work is
// taken off. On the empty disc the job ends after its scan (no directory
// to convert), so the conversion's own fixed work, the journal and the
// outputs opened and made durable, stays counted against the job.
bool measure_start_up(const Tools& t, const fs::path& discs, StartUp& s) {
  const fs::path home = bench::make_disc(discs, bench::Shape{"empty", 0, 1, 0});
  const fs::path disc = home / "drives" / "D";
  std::vector<double> floor, floor_one_pass, find, job;
  for (int i = 0; i < 7; ++i) {
    floor.push_back(bench::cpu_of_command(floor_command(t, home)));
    floor_one_pass.push_back(bench::cpu_of_command(floor_command(t, home, true)));
    find.push_back(bench::cpu_of_command(find_files(disc)));
    job.push_back(command_cpu(t, home, "job", floor_options));
  }
  for (const std::vector<double>* v : {&floor, &floor_one_pass, &find, &job}) {
    if (*std::min_element(v->begin(), v->end()) < 0) return false;
  }
  s.floor = bench::median(floor);
  s.floor_one_pass = bench::median(floor_one_pass);
  s.find = bench::median(find);
  s.job = bench::median(job);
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

// The median of per-round ratios and their range.
struct Ratio {
  double median = 0, lo = 0, hi = 0;
};

Ratio ratio_of(const std::vector<double>& per_round) {
  return {bench::median(per_round), *std::min_element(per_round.begin(), per_round.end()),
          *std::max_element(per_round.begin(), per_round.end())};
}

struct Summary {
  Ratio job;      // (scan + conversion) / floor, shown only
  Ratio convert;  // conversion / floor
  double scan = 0;  // scan / find -type d, median
  long rss_menu = 0, rss_peak = 0;
  Round seconds;  // medians
};

Summary summarise(const std::vector<Round>& rounds) {
  Summary s;
  std::vector<double> job, convert, scan;
  std::vector<double> a, b, c, d, e;
  for (const Round& r : rounds) {
    job.push_back((r.scan + r.convert) / r.floor);
    convert.push_back(r.convert / r.floor);
    scan.push_back(r.scan / r.find_dirs);
    a.push_back(r.scan), b.push_back(r.convert), c.push_back(r.floor), d.push_back(r.find_files),
        e.push_back(r.find_dirs);
    s.rss_menu = std::max(s.rss_menu, r.rss_menu);
    s.rss_peak = std::max(s.rss_peak, r.rss_peak);
  }
  s.job = ratio_of(job);
  s.convert = ratio_of(convert);
  s.scan = bench::median(scan);
  s.seconds = Round{bench::median(a), bench::median(b), bench::median(c), bench::median(d), bench::median(e), 0, 0};
  // Peak against the menu of the same run.
  std::vector<double> grow;
  for (const Round& r : rounds) grow.push_back(static_cast<double>(r.rss_peak - r.rss_menu));
  s.rss_peak = s.rss_menu + static_cast<long>(bench::median(grow));
  return s;
}

// The screens' sum is shown only: their scan and their later conversion
// are two runs over the disc with a wait between them, each held on its own.
bool within_limits(const Summary& s) {
  return s.convert.median <= convert_limit && s.scan <= scan_limit && s.rss_peak - s.rss_menu <= rss_limit_kib;
}

struct JobFigures {
  Ratio ratio;                // command line's job / floor
  double job = 0, floor = 0;  // median CPU seconds, start-up taken off
};

// The command line's job and the floor, one round: their CPU with each
// one's start-up taken off, in the order given; false when either failed.
bool job_round(const Tools& t, const fs::path& home, const StartUp& s, bool floor_first, double& job, double& floor) {
  auto run_job = [&] { return (job = command_cpu(t, home, "job", floor_options) - s.job) > 0; };
  auto run_floor = [&] {
    return (floor = bench::cpu_of_command(floor_command(t, home, true)) - s.floor_one_pass) > 0;
  };
  return floor_first ? run_floor() && run_job() : run_job() && run_floor();
}

// Paired rounds of the command line's job against the floor, after one
// warm-up round whose outputs must be the floor's.
bool job_rounds(const Tools& t, const fs::path& home, const bench::Shape& shape, const StartUp& s, int rounds,
                JobFigures& out) {
  double job = 0, floor = 0;
  if (!job_round(t, home, s, false, job, floor) || !same_outputs(home, shape)) return false;
  std::vector<double> ratios, jobs, floors;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < rounds; ++i) {
      if (!job_round(t, home, s, i % 2 == 1, job, floor)) return false;
      ratios.push_back(job / floor);
      jobs.push_back(job);
      floors.push_back(floor);
    }
    out = {ratio_of(ratios), bench::median(jobs), bench::median(floors)};
    // A median past the limit is measured again before it counts.
    if (out.ratio.median <= job_limit) break;
  }
  return true;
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
        const double first = command_cpu(t, home, command, decided_first ? Options{} : decided_options);
        const std::string first_script = read_all(home / "BENCH.BBS");
        const double second = command_cpu(t, home, command, decided_first ? decided_options : Options{});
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

using Homes = std::vector<std::pair<bench::Shape, fs::path>>;

// The parts below give 0 when every limit was met, 1 when one was missed
// twice, 2 when something could not be measured.
int command_job_part(const Tools& t, const Homes& homes, const StartUp& s, int rounds) {
  std::printf("command line job against the one-pass floor, CPU seconds with start-up taken off (%.3f s job, %.3f s "
              "floor)\n",
              s.job, s.floor_one_pass);
  std::printf("%-5s %8s %7s %7s  %s\n", "disc", "entries", "job", "floor", "job/floor (range)");
  std::fflush(stdout);
  int status = 0;
  for (const auto& [shape, home] : homes) {
    JobFigures f;
    if (!job_rounds(t, home, shape, s, rounds, f)) return 2;
    std::printf("%-5s %8ld %7.3f %7.3f  %4.2f (%4.2f-%4.2f)\n", shape.name.c_str(), shape.entries(), f.job, f.floor,
                f.ratio.median, f.ratio.lo, f.ratio.hi);
    std::fflush(stdout);
    if (f.ratio.median > job_limit) status = 1;
  }
  return status;
}

int screens_part(const Tools& t, const Homes& homes, const StartUp& start_up, int rounds) {
  std::printf("screens: scan, then conversion from its own menu\n");
  std::printf("%-5s %8s %7s %7s %7s %7s %7s  %-17s %-17s %9s  %s\n", "disc", "entries", "scan", "convert", "floor",
              "find -f", "find -d", "sum/floor (range)", "conv/floor", "scan/find", "RSS KiB: menu+peak");
  std::fflush(stdout);
  int status = 0;
  for (const auto& [shape, home] : homes) {
    Round warm;
    if (!one_round(t, home, start_up, false, warm) || !same_outputs(home, shape)) return 2;
    std::vector<Round> done;
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < rounds; ++i) {
        Round r;
        if (!one_round(t, home, start_up, i % 2 == 1, r)) return 2;
        done.push_back(r);
      }
      // A median past a limit is measured again before it counts.
      if (within_limits(summarise(done))) break;
    }
    const Summary s = summarise(done);
    std::printf("%-5s %8ld %7.3f %7.3f %7.3f %7.3f %7.3f  %4.2f (%4.2f-%4.2f)  %4.2f (%4.2f-%4.2f)  %9.2f  %ld+%ld\n",
                shape.name.c_str(), shape.entries(), s.seconds.scan, s.seconds.convert, s.seconds.floor,
                s.seconds.find_files, s.seconds.find_dirs, s.job.median, s.job.lo, s.job.hi, s.convert.median,
                s.convert.lo, s.convert.hi, s.scan, s.rss_menu, s.rss_peak - s.rss_menu);
    std::fflush(stdout);
    if (!within_limits(s)) status = 1;
  }
  return status;
}

int decided_part(const Tools& t, const Homes& homes, int rounds) {
  std::printf("command line, options decided per description file / given (CPU seconds given):\n");
  int status = 0;
  for (const auto& [shape, home] : homes) {
    DecidedRatios d;
    if (!decided_rounds(t, home, rounds, d)) return 2;
    std::printf("%-5s job %5.3f (%6.3f s)  convert %5.3f (%6.3f s)\n", shape.name.c_str(), d.job, d.job_given,
                d.convert, d.convert_given);
    std::fflush(stdout);
    if (d.job > decided_limit) status = 1;
  }
  return status;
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
    std::fprintf(stderr, "find, the floor or the program's job does not run on an empty disc\n");
    return 2;
  }
  Homes homes;
  for (const bench::Shape& shape : shapes) homes.emplace_back(shape, bench::make_disc(discs, shape));
  std::printf("CPU seconds, medians of %d paired rounds; ratios are medians of per-round ratios\n", rounds);
  // BENCH_DECIDED_ONLY=1: only the decided/given rounds; BENCH_JOB_ONLY=1:
  // only the command line's job against the floor.
  const bool decided_only = std::getenv("BENCH_DECIDED_ONLY") != nullptr;
  const bool job_only = std::getenv("BENCH_JOB_ONLY") != nullptr;
  int status = 0;
  auto counted = [&status](int got) {
    status = std::max(status, got);
    return got != 2;
  };
  if (!decided_only && !counted(command_job_part(tools, homes, start_up, rounds))) return 2;
  if (!decided_only && !job_only && !counted(screens_part(tools, homes, start_up, rounds))) return 2;
  if (!job_only && !counted(decided_part(tools, homes, rounds))) return 2;
  std::printf("limits: command line job/floor <= %.2f; screens conv/floor <= %.2f, scan/find -d <= %.2f, peak RSS <= "
              "menu + %ld KiB; job decided/given <= %.2f (%d rounds%s)\n",
              job_limit, convert_limit, scan_limit, rss_limit_kib, decided_limit, rounds,
              status == 0 ? ", all met" : ", some missed twice");
  return status;
}
