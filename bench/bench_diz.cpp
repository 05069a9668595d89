// `velmora job --diz` on a disc of 10,000 ZIP archives (100 directories of
// 100, no description files, each archive a FILE_ID.DIZ and a program)
// against the floor program (bench_diz_floor), which opens each archive with
// libarchive and reads only its FILE_ID.DIZ. Everything is CPU time, user
// and system, of whole processes; each one's cost on an empty disc (its
// start-up) is taken off. Each round runs both back to back, the order
// turned round every other round; the median of the per-round ratios counts.
//
//   bench_diz VELMORA FLOOR WORK_DIR [ROUNDS]
//
// Exits 1 when the median ratio passes its limit even after a second set of
// rounds, 2 when something could not be measured.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_common.h"
#include "bench_process.h"

namespace fs = std::filesystem;

namespace {

constexpr double limit = 1.2;
constexpr int directories = 100;
constexpr int per_directory = 100;

// A ZIP of a FILE_ID.DIZ and a program, through libarchive's writer.
std::string make_zip(int n) {
  std::string out;
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_set_bytes_in_last_block(a, 1);
  archive_write_open2(
      a, &out, nullptr,
      [](archive*, void* o, const void* b, size_t len) -> la_ssize_t {
        static_cast<std::string*>(o)->append(static_cast<const char*>(b), len);
        return static_cast<la_ssize_t>(len);
      },
      nullptr, nullptr);
  const std::string diz = "Program " + std::to_string(n) + " v1.0\r\n  A useful tool for the BBS\r\n  by Someone\r\n";
  std::string program(6000, '\0');
  for (std::size_t i = 0; i < program.size(); ++i) program[i] = static_cast<char>((i * 7919 + n) % 251);
  for (const auto& [name, bytes] : {std::pair<const char*, const std::string&>{"FILE_ID.DIZ", diz},
                                    std::pair<const char*, const std::string&>{"PROGRAM.EXE", program}}) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name);
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
    archive_write_header(a, e);
    archive_write_data(a, bytes.data(), bytes.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

// The disc under WORK_DIR/disc, made once; an empty one beside it.
bool make_discs(const fs::path& work) {
  const fs::path disc = work / "disc";
  fs::create_directories(work / "empty");
  if (fs::exists(disc / "DONE")) return true;
  fs::remove_all(disc);
  for (int d = 0; d < directories; ++d) {
    const fs::path dir = disc / ("DIR" + bench::number(d));
    fs::create_directories(dir);
    for (int f = 0; f < per_directory; ++f) {
      std::ofstream(dir / ("P" + bench::number(d * per_directory + f) + ".ZIP"), std::ios::binary)
          << make_zip(d * per_directory + f);
    }
  }
  std::ofstream(disc / "DONE") << "";
  return true;
}

struct Tools {
  std::string velmora, floor;
  fs::path home;
};

double job_cpu(const Tools& t, const fs::path& disc) {
  for (const char* ext : {".DAT", ".BBS", ".ALL", ".LOG"}) fs::remove(t.home / (std::string("BENCH") + ext));
  const bench::ChildCost c = bench::run_child({t.velmora, "job", "BENCH", "--disc", disc.string(), "--diz", "-q"},
                                              {"VELMORA=" + t.home.string(), "PATH=/usr/bin:/bin"}, t.home.string());
  return c.status <= 1 ? c.cpu : -1;
}

double floor_cpu(const Tools& t, const fs::path& disc) {
  const bench::ChildCost c = bench::run_child({t.floor, disc.string()}, {}, {}, true);
  return c.status <= 1 ? c.cpu : -1;
}

long lines_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return std::count(s.begin(), s.end(), '\n');
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_diz VELMORA FLOOR WORK_DIR [ROUNDS]\n");
    return 2;
  }
  const fs::path work = fs::absolute(argv[3]) / "diz";
  const int rounds = argc > 4 ? std::max(7, std::atoi(argv[4])) : 7;
  Tools t{fs::absolute(argv[1]).string(), fs::absolute(argv[2]).string(), work / "home"};
  fs::create_directories(t.home);
  if (!make_discs(work)) return 2;
  const fs::path disc = work / "disc", empty = work / "empty";

  // Start-up: each program on an empty disc.
  std::vector<double> job_start, floor_start;
  for (int i = 0; i < 7; ++i) {
    job_start.push_back(job_cpu(t, empty));
    floor_start.push_back(bench::run_child({t.floor, empty.string()}, {}, {}, true).cpu);
  }
  const double job_zero = bench::median(job_start), floor_zero = bench::median(floor_start);

  // A first run, which must convert every archive, and warms the caches.
  if (job_cpu(t, disc) < 0 || lines_of(t.home / "BENCH.BBS") != directories * (per_directory + 1)) {
    std::fprintf(stderr, "the job did not convert the disc: %ld lines\n", lines_of(t.home / "BENCH.BBS"));
    return 2;
  }
  std::vector<double> ratios, jobs, floors;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < rounds; ++i) {
      double job = 0, fl = 0;
      if (i % 2 == 0) {
        job = job_cpu(t, disc);
        fl = floor_cpu(t, disc);
      } else {
        fl = floor_cpu(t, disc);
        job = job_cpu(t, disc);
      }
      if (job < 0 || fl < 0) return 2;
      jobs.push_back(job - job_zero);
      floors.push_back(fl - floor_zero);
      ratios.push_back((job - job_zero) / (fl - floor_zero));
    }
    if (bench::median(ratios) <= limit) break;
  }
  std::printf("job --diz on %d ZIP archives, CPU seconds (medians of %zu paired rounds, start-up taken off)\n",
              directories * per_directory, ratios.size());
  std::printf("job %.3f  floor %.3f  job/floor %.2f (%.2f-%.2f), limit %.2f\n", bench::median(jobs),
              bench::median(floors), bench::median(ratios), *std::min_element(ratios.begin(), ratios.end()),
              *std::max_element(ratios.begin(), ratios.end()), limit);
  return bench::median(ratios) <= limit ? 0 : 1;
}
