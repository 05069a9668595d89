// Not a benchmark: the real program's job on a 100,000-entry disc killed
// with SIGKILL at many points from its start to its end, each kill followed
// by a normal job. After every pair the script file and the list must be
// the older bytes plus whole conversions (never a torn line) and the home
// must hold nothing but the working files.
//
//   kill_points VELMORA DISCS_DIR [POINTS]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench_discs.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// `velmora job KILL` in the home, its standard error to `err`.
pid_t start_job(const std::string& velmora, const fs::path& home, const fs::path& err) {
  std::vector<std::string> args = {velmora, "job", "KILL", "--quiet"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string env_home = "VELMORA=" + home.string();
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  envp.push_back(env_home.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, home.c_str());
  pid_t pid = -1;
  if (::posix_spawn(&pid, velmora.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// How many whole copies of `unit` `text` is; -1 when it is anything else.
long copies(const std::string& text, const std::string& unit) {
  if (unit.empty() || text.size() % unit.size() != 0) return -1;
  for (std::size_t at = 0; at < text.size(); at += unit.size()) {
    if (text.compare(at, unit.size(), unit) != 0) return -1;
  }
  return static_cast<long>(text.size() / unit.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kill_points VELMORA DISCS_DIR [POINTS]\n");
    return 64;
  }
  const std::string velmora = fs::absolute(argv[1]).string();
  const int points = argc > 3 ? std::atoi(argv[3]) : 50;
  const fs::path home = bench::make_disc(fs::absolute(argv[2]), bench::Shape{"kill100k", 100, 1, 1000});
  const fs::path err = fs::absolute(argv[2]) / "kill100k" / "stderr";
  const std::set<std::string> working = {"drives", "vlmdirs.ini", "vlmcolor.ini", "KILL.DAT",
                                         "KILL.BBS", "KILL.ALL",    "KILL.LOG"};

  // Timed the second time: the first reads a disc the host may not have
  // cached yet, and would spread the kills past the end of the jobs after it.
  double one_job = 0;
  for (int run = 0; run < 2; ++run) {
    for (const char* name : {"KILL.BBS", "KILL.ALL"}) fs::remove(home / name);
    const Clock::time_point started = Clock::now();
    if (wait_for(start_job(velmora, home, err)) != 0) {
      std::fprintf(stderr, "the first job failed: %s\n", read_file(err).c_str());
      return 1;
    }
    one_job = std::chrono::duration<double>(Clock::now() - started).count();
  }
  const std::string one_script = read_file(home / "KILL.BBS");
  const std::string one_list = read_file(home / "KILL.ALL");
  std::printf("one job: %.2f s, script file %zu bytes, list %zu bytes\n", one_job, one_script.size(),
              one_list.size());

  int bad = 0, repaired = 0, whole_before_kill = 0;
  for (int k = 0; k < points; ++k) {
    // The kills spread from the start to a little past the job's end.
    const double at = one_job * 1.05 * (k + 0.5) / points;
    const pid_t pid = start_job(velmora, home, err);
    std::this_thread::sleep_for(std::chrono::duration<double>(at));
    ::kill(pid, SIGKILL);
    wait_for(pid);
    const long after_kill = copies(read_file(home / "KILL.BBS"), one_script);
    const int status = wait_for(start_job(velmora, home, err));
    const std::string errors = read_file(err);
    const long scripts = copies(read_file(home / "KILL.BBS"), one_script);
    const long lists = copies(read_file(home / "KILL.ALL"), one_list);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(home)) {
      if (!working.contains(e.path().filename().string())) left.push_back(e.path().filename().string());
    }
    const bool was_repaired = errors.find("repaired what a run that did not finish left") != std::string::npos;
    repaired += was_repaired ? 1 : 0;
    if (scripts == 3) ++whole_before_kill;
    const bool ok = status == 0 && (scripts == 2 || scripts == 3) && lists == scripts && left.empty();
    if (!ok) ++bad;
    std::printf("point %2d at %6.3f s: %s; script file %ld conversions (%ld as the kill left it), list %ld%s%s\n",
                k, at, ok ? "ok" : "BAD", scripts, after_kill, lists, was_repaired ? ", repaired" : "",
                left.empty() ? "" : (", left: " + left.front()).c_str());
    // Back to one conversion for the next point.
    write_file(home / "KILL.BBS", one_script);
    write_file(home / "KILL.ALL", one_list);
  }
  std::printf("%d kill points: %d bad, %d repaired by the next job, %d killed only after finishing\n", points, bad,
              repaired, whole_before_kill);
  return bad == 0 ? 0 : 1;
}
