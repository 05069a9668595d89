// `velmora convert` on the command line against the same conversion through
// the screens (driven by keys in tmux) and against `find -type f -printf
// '%s\n'`, on the 1,000 x 100 synthetic disc, in paired rounds: CPU (user and
// system) and wall time of each. The command line's CPU includes its start-up
// (settings files, home); the screens' is read while the program waits at its
// menu, right before and after the run, and its wall time runs from the key
// to the success notice seen on the screen (polled every 20 ms).
//
//   bench_command VELMORA DISCS_DIR [ROUNDS]
//
// Exits 1 when the command line's CPU median passes the screens' (with 5%
// for noise), 2 when something could not be measured.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_common.h"
#include "bench_discs.h"
#include "bench_process.h"

namespace fs = std::filesystem;

namespace {

constexpr double noise = 1.05;

struct Timed {
  double cpu = -1;
  double wall = -1;
};

// Runs argv in `dir` with VELMORA set to it and every output discarded.
Timed run_timed(std::vector<std::string> args, const fs::path& dir) {
  const bench::ChildCost c = bench::run_child(
      std::move(args), {"PATH=/usr/local/bin:/usr/bin:/bin", "LC_ALL=C", "VELMORA=" + dir.string()}, dir, true);
  if (c.status != 0) return Timed{};
  return Timed{c.cpu, c.wall};
}

void clear_outputs(const fs::path& home) {
  for (const char* ext : {".BBS", ".ALL", ".LOG"}) fs::remove(home / (std::string("BENCH") + ext));
}

// The conversion through the screens, from a fresh start of the program.
Timed screens_round(const std::string& velmora, const fs::path& home) {
  clear_outputs(home);
  bench::Pane pane(velmora, home);
  Timed t;
  const pid_t pid = pane.pid();
  if (pid == 0 || !pane.wait_for("V E R S I O N")) return t;
  pane.keys({"Enter"});
  if (!pane.wait_for("View Logfile")) return t;
  pane.keys({"Down", "Down", "Down", "Enter"});
  if (!pane.wait_for("C O N V E R T E R")) return t;
  pane.text("BENCH");
  pane.keys({"Enter"});
  if (!pane.wait_for("Start Conversion")) return t;
  const double before = bench::settled_cpu(pid);
  const auto start = bench::Clock::now();
  pane.keys({"Enter"});
  if (!pane.wait_for("Conversion successful finished", std::chrono::seconds(600))) return t;
  t.wall = bench::seconds_since(start);
  t.cpu = bench::settled_cpu(pid) - before;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_command VELMORA DISCS_DIR [ROUNDS]\n");
    return 2;
  }
  const std::string velmora = fs::absolute(argv[1]).string();
  const fs::path discs = fs::absolute(argv[2]);
  const int rounds = argc > 3 ? std::max(3, std::atoi(argv[3])) : 7;
  const bench::Shape shape{"100k", 1000, 1, 100};
  const fs::path home = bench::make_disc(discs, shape);
  const fs::path disc = home / "drives" / "D";

  // The directory file both conversions read.
  if (run_timed({velmora, "scan", "BENCH", "--quiet"}, home).cpu < 0) {
    std::fprintf(stderr, "velmora scan failed\n");
    return 2;
  }
  std::vector<double> cli_cpu, cli_wall, scr_cpu, scr_wall, find_cpu, find_wall, cli_vs_screens, cli_vs_find;
  for (int i = 0; i <= rounds; ++i) {
    Timed cli, screens, find;
    auto command_line = [&] {
      clear_outputs(home);
      cli = run_timed({velmora, "convert", "BENCH", "--quiet"}, home);
    };
    auto others = [&] {
      screens = screens_round(velmora, home);
      find = run_timed({"find", disc.string(), "-type", "f", "-printf", "%s\\n"}, home);
    };
    // The order turns round every other round.
    if (i % 2 == 0) {
      command_line();
      others();
    } else {
      others();
      command_line();
    }
    if (cli.cpu < 0 || screens.cpu <= 0 || find.cpu <= 0) {
      std::fprintf(stderr, "round %d could not be measured (command %.3f, screens %.3f, find %.3f)\n", i, cli.cpu,
                   screens.cpu, find.cpu);
      return 2;
    }
    if (i == 0) continue;  // a warm-up round for the caches
    cli_cpu.push_back(cli.cpu), cli_wall.push_back(cli.wall);
    scr_cpu.push_back(screens.cpu), scr_wall.push_back(screens.wall);
    find_cpu.push_back(find.cpu), find_wall.push_back(find.wall);
    cli_vs_screens.push_back(cli.cpu / screens.cpu);
    cli_vs_find.push_back(cli.cpu / find.cpu);
  }
  std::printf("convert of %ld entries in %ld directories, medians of %d paired rounds (seconds)\n", shape.entries(),
              shape.directories(), rounds);
  std::printf("%-28s %8s %8s\n", "", "CPU", "wall");
  std::printf("%-28s %8.3f %8.3f\n", "velmora convert (command)", bench::median(cli_cpu), bench::median(cli_wall));
  std::printf("%-28s %8.3f %8.3f\n", "velmora convert (screens)", bench::median(scr_cpu), bench::median(scr_wall));
  std::printf("%-28s %8.3f %8.3f\n", "find -type f -printf '%s\\n'", bench::median(find_cpu), bench::median(find_wall));
  const double vs_screens = bench::median(cli_vs_screens);
  std::printf("command/screens CPU %.2f, command/find CPU %.2f; limit: command/screens <= %.2f\n", vs_screens,
              bench::median(cli_vs_find), noise);
  return vs_screens <= noise ? 0 : 1;
}
