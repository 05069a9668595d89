// A CD-ROM image as the CD-ROM drive against the same disc's primary view as
// a folder: the real program's unattended job (a scan, then a conversion)
// on each, in paired rounds of the same run, by CPU and wall time and peak
// resident size above a job on an empty disc; and on an image of realistic
// size, the bytes the job reads from the image against what it must read:
// the primary tree's directory extents and the description files.
//
//   bench_image VELMORA WORK_DIR [ROUNDS]
//   bench_image reads HOME DISC   (in process: the bytes a job reads, and
//                                  the floor, taken from the image's records)
//
// The discs are synthetic: 100 files in each directory, each a FILES.BBS
// entry, lower-case names on the source tree (the image's level 1 names are
// upper case); the large discs' files are empty. Exits 1 when a figure
// passes its limit, 2 when something could not be measured.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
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
#include "convert/conversion.h"
#include "dos/drive_binding.h"
#include "dos/image/image_open.h"
#include "dos/paths.h"
#include "dos/internal/state.h"
#include "platform/command_platform.h"
#include "scan/directory_scan.h"
#include "settings/app_state.h"
#include "settings/dir_settings.h"

namespace fs = std::filesystem;

namespace {

constexpr double time_limit = 0.5;               // image / folder, CPU
constexpr long rss_limit_200k_kib = 16 * 1024;   // peak above an empty job, 200,000 files
constexpr long rss_limit_1m_kib = 32 * 1024;     // peak above an empty job, 1,000,000 files
constexpr double read_limit = 1.5;               // bytes read / directory extents and description files
constexpr int files_per_dir = 100;

// Whether two files hold the same bytes, and how many line ends the first
// holds. Read in pieces: a child inherits its parent's peak resident size
// when it starts a program (Linux counts the memory it replaced), so this
// process must stay small for the children's figures to be their own.
bool same_file(const fs::path& a, const fs::path& b, long& lines) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  if (!x || !y) return false;
  std::vector<char> p(1 << 16), q(1 << 16);
  lines = 0;
  for (;;) {
    x.read(p.data(), static_cast<std::streamsize>(p.size()));
    y.read(q.data(), static_cast<std::streamsize>(q.size()));
    if (x.gcount() != y.gcount()) return false;
    const auto n = static_cast<std::size_t>(x.gcount());
    if (!std::equal(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(n), q.begin())) return false;
    lines += std::count(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(n), '\n');
    if (n < p.size()) return true;
  }
}

bool run_quietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The tree, its image and the image's primary view; a home for each drive
// kind with the settings of the job benchmark.
struct Disc {
  fs::path image, view, folder_home, image_home;
  long files = 0;
};

void make_home(const fs::path& home, const fs::path& drive) {
  fs::create_directories(home / "drives");
  std::string dirs;
  for (const char* slot : {".", "D:", ".", ".", "true", "FILES.BBS"}) bench::write_slot(dirs, slot);
  dirs.append(206, '\0');
  std::ofstream(home / "vlmdirs.ini", std::ios::binary) << dirs;
  fs::create_symlink(drive, home / "drives" / "D");
}

// A disc of `dirs` directories; each file `file_size` bytes long, or of
// lengths spread up to 1,500 bytes when 0 is given and `empty` is false.
bool make_disc(const fs::path& work, const std::string& name, int dirs, bool empty, std::size_t file_size, Disc& d) {
  const fs::path top = work / name;
  const fs::path tree = top / "tree";
  d.image = top / "disc.iso";
  d.view = top / "view";
  d.folder_home = top / "folder";
  d.image_home = top / "image";
  d.files = static_cast<long>(dirs) * files_per_dir;
  std::error_code ec;
  fs::remove_all(top, ec);
  fs::create_directories(tree);
  std::string data;
  for (int dir = 1; dir <= dirs; ++dir) {
    const fs::path at = tree / ("dir" + bench::digits(dir, 5));
    fs::create_directories(at);
    std::string bbs;
    for (int f = 1; f <= files_per_dir; ++f) {
      const std::string number = bench::digits(f, 5);
      const long index = static_cast<long>(dir - 1) * files_per_dir + f;
      const std::size_t size = empty ? 0 : file_size != 0 ? file_size : static_cast<std::size_t>(1 + (index * 7919) % 1500);
      if (data.size() != size) data.assign(size, static_cast<char>('a' + index % 26));
      std::ofstream(at / ("f" + number + ".zip"), std::ios::binary) << data;
      bbs += "F" + number + ".ZIP  Description of file " + std::to_string(f) + " in directory " +
             std::to_string(dir) + "\r\n";
    }
    std::ofstream(at / "files.bbs", std::ios::binary) << bbs;
  }
  if (!run_quietly("xorriso -as mkisofs --norock -iso-level 1 -o '" + d.image.string() + "' '" + tree.string() + "'"))
    return false;
  fs::remove_all(tree);
  if (!run_quietly("xorriso -osirrox on -read_fs ecma119 -indev '" + d.image.string() + "' -extract / '" +
                   d.view.string() + "'") ||
      !run_quietly("chmod -R u+w '" + d.view.string() + "'"))
    return false;
  make_home(d.folder_home, d.view);
  make_home(d.image_home, d.image);
  return true;
}

// A disc of one directory with an empty FILES.BBS and nothing else, as a
// folder: a job that lists one directory and converts no entry.
bool make_empty_disc(const fs::path& work, Disc& d) {
  const fs::path top = work / "empty";
  d.view = top / "view";
  d.folder_home = top / "folder";
  fs::create_directories(d.view / "dir00001");
  std::ofstream(d.view / "dir00001" / "files.bbs", std::ios::binary).flush();
  make_home(d.folder_home, d.view);
  return true;
}

struct Cost {
  double cpu = -1;
  double wall = -1;
  long rss_kib = 0;
};

// `velmora job BENCH` in `home`, to its end.
Cost job(const std::string& velmora, const fs::path& home) {
  for (const char* ext : {".DAT", ".BBS", ".ALL", ".LOG"}) fs::remove(home / (std::string("BENCH") + ext));
  const bench::ChildCost run = bench::run_child(
      {velmora, "job", "BENCH", "--length-column", "no", "--quiet"},
      {"PATH=/usr/bin:/bin", "HOME=" + home.string(), "VELMORA=" + home.string(), "LC_ALL=C.UTF-8"});
  if (run.status != 0) return Cost{};
  return Cost{run.cpu, run.wall, run.rss_kib};
}

// The working files of the two runs must be the same, or the image run did
// other work.
bool same_outputs(const Disc& d) {
  long lines = 0;
  for (const char* ext : {".DAT", ".ALL", ".BBS"}) {
    const std::string name = std::string("BENCH") + ext;
    if (!same_file(d.folder_home / name, d.image_home / name, lines) || lines == 0) {
      std::fprintf(stderr, "%s from the folder and from the image differ\n", name.c_str());
      return false;
    }
  }
  if (lines != d.files + d.files / files_per_dir) {
    std::fprintf(stderr, "the script file has %ld lines\n", lines);
    return false;
  }
  return true;
}

// The bytes one job reads from the image, counted in this process: the
// same engines, platform and DOS layer as the program's own job command.
std::string reads_of(const char* self, const Disc& d, double& ratio) {
  const std::string command = std::string("'") + self + "' reads '" + d.image_home.string() + "' '" +
                              d.image.string() + "'";
  std::FILE* p = ::popen(command.c_str(), "r");
  ratio = -1;
  if (p == nullptr) return "?";
  char line[256] = {0};
  std::string out = std::fgets(line, sizeof line, p) ? line : "?";
  ::pclose(p);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  const std::size_t at = out.rfind("ratio ");
  if (at != std::string::npos) ratio = std::atof(out.c_str() + at + 6);
  return out;
}

class NoConversionReport : public vlm::ConversionReport {
 public:
  vlm::OpenAnswer open_failed(vlm::OpenFailure, const std::string&, const std::optional<vlm::dos::Failure>&) override {
    return vlm::OpenAnswer::abort;
  }
};

// What a job must read from the image: each directory's extent and each
// description file, in whole blocks, by the image's own records.
std::uint64_t floor_of(const fs::path& disc) {
  vlm::dos::ImageError error = vlm::dos::ImageError::none;
  int error_number = 0;
  auto image = vlm::dos::open_image(disc.string(), {}, error, error_number);
  if (!image) return 0;
  auto blocks = [](std::uint64_t size) { return (size + 2047) / 2048 * 2048; };
  std::uint64_t bytes = 0;
  std::vector<vlm::dos::ImageEntry> dirs{image->root()};
  while (!dirs.empty()) {
    const vlm::dos::ImageEntry dir = dirs.back();
    dirs.pop_back();
    bytes += blocks(dir.size);
    const auto listing = image->directory(dir);
    if (!listing) return 0;
    for (const vlm::dos::ImageEntry& e : listing->entries()) {
      if (e.directory) {
        dirs.push_back(e);
      } else if (listing->name(e) == "FILES.BBS") {
        bytes += blocks(e.size);
      }
    }
  }
  return bytes;
}

// A scan and a conversion, as a fresh process makes them.
int reads_mode(const fs::path& home, const fs::path& disc) {
  vlm::CommandPlatform platform;
  vlm::set_platform(&platform);
  vlm::dos::set_home(home.string());
  vlm::home_path = home.string();
  vlm::set_slot(vlm::dir_settings.home_dir, ".");
  vlm::set_slot(vlm::dir_settings.cdrom_drive, "D:");
  vlm::set_slot(vlm::dir_settings.script_dir, ".");
  vlm::set_slot(vlm::dir_settings.log_dir, ".");
  vlm::set_slot(vlm::dir_settings.descr_name, "FILES.BBS");
  const vlm::dos::DriveBinding bound = vlm::dos::bind_drive('D', disc.string());
  const auto& images = vlm::dos::detail::state().images;
  vlm::ScanReport scan;
  const bool scanned = vlm::scan_cd(vlm::scan_job("BENCH", ""), scan).end == vlm::JobEnd::finished;
  const std::uint64_t bytes_scan = images.bytes_read();
  vlm::dos::drop_listing_cache();
  NoConversionReport conversion;
  const bool converted =
      vlm::convert_cd(vlm::conversion_job("BENCH", 0, 0), conversion).end == vlm::JobEnd::finished;
  vlm::set_platform(nullptr);
  const std::uint64_t floor = floor_of(disc);
  if (!scanned || !converted || floor == 0) return 2;
  const std::uint64_t total = images.bytes_read();
  std::printf("scan %.2f MB, conversion %.2f MB, floor %.2f MB, ratio %.3f\n", static_cast<double>(bytes_scan) / 1e6,
              static_cast<double>(total - bytes_scan) / 1e6, static_cast<double>(floor) / 1e6,
              static_cast<double>(total) / static_cast<double>(floor));
  return 0;
}

// The program at its main menu, in tmux, with the image as drive D:.
long menu_rss(const std::string& velmora, const fs::path& home) {
  bench::Pane pane(velmora, home);
  const pid_t pid = pane.pid();
  if (pid == 0 || !pane.wait_for("V E R S I O N")) return 0;
  bench::settled_cpu(pid);
  return bench::status_kib(pid, "VmRSS");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "reads") return reads_mode(argv[2], argv[3]);
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_image VELMORA WORK_DIR [ROUNDS] | bench_image reads HOME DISC\n");
    return 2;
  }
  const std::string velmora = fs::absolute(argv[1]).string();
  const fs::path work = fs::absolute(argv[2]);
  const int rounds = argc > 3 ? std::max(3, std::atoi(argv[3])) : 5;
  int status = 0;

  Disc empty, small, large, real;
  if (!make_empty_disc(work, empty) || !make_disc(work, "200k", 2000, true, 0, small) ||
      !make_disc(work, "1m", 10000, true, 0, large) || !make_disc(work, "real", 60, false, 100000, real)) {
    std::fprintf(stderr, "xorriso could not make or read an image\n");
    return 2;
  }
  std::printf("velmora job, CPU and wall seconds, medians of %d paired rounds\n", rounds);
  for (const Disc* d : {&small, &large}) {
    if (job(velmora, d->folder_home).cpu < 0 || job(velmora, d->image_home).cpu < 0 || !same_outputs(*d)) return 2;
    std::vector<double> fc, fw, ic, iw, ratio, above;
    long folder_rss = 0, image_rss = 0;
    for (int i = 0; i < rounds; ++i) {
      Cost f, im, none;
      // Each order as often as the other, the empty job between.
      if (i % 2 == 0) {
        f = job(velmora, d->folder_home);
        none = job(velmora, empty.folder_home);
        im = job(velmora, d->image_home);
      } else {
        im = job(velmora, d->image_home);
        none = job(velmora, empty.folder_home);
        f = job(velmora, d->folder_home);
      }
      if (f.cpu < 0 || im.cpu < 0 || none.cpu < 0) return 2;
      fc.push_back(f.cpu), fw.push_back(f.wall), ic.push_back(im.cpu), iw.push_back(im.wall);
      ratio.push_back(im.cpu / f.cpu);
      above.push_back(static_cast<double>(im.rss_kib - none.rss_kib));
      folder_rss = std::max(folder_rss, f.rss_kib);
      image_rss = std::max(image_rss, im.rss_kib);
    }
    const long limit = d == &small ? rss_limit_200k_kib : rss_limit_1m_kib;
    std::printf("%ld empty files in %ld directories, image %.1f MB\n", d->files, d->files / files_per_dir,
                static_cast<double>(fs::file_size(d->image)) / 1e6);
    std::printf("  folder  cpu %.3f  wall %.3f  peak rss %ld KiB\n", bench::median(fc), bench::median(fw), folder_rss);
    std::printf("  image   cpu %.3f  wall %.3f  peak rss %ld KiB, %.0f KiB above an empty job (limit %ld)\n",
                bench::median(ic), bench::median(iw), image_rss, bench::median(above), limit);
    std::printf("  image/folder cpu %.2f (limit %.1f), wall %.2f\n", bench::median(ratio), time_limit,
                bench::median(iw) / bench::median(fw));
    if (bench::median(ratio) > time_limit || bench::median(above) > static_cast<double>(limit)) status = 1;
    std::fflush(stdout);
  }
  double ratio = -1;
  const std::string reads = reads_of(argv[0], real, ratio);
  std::printf("image of %.0f MB, %ld files with data: %s (limit %.1f)\n",
              static_cast<double>(fs::file_size(real.image)) / 1e6, real.files, reads.c_str(), read_limit);
  if (ratio < 0) return 2;
  if (ratio > read_limit) status = 1;
  std::printf("main menu, image of %ld files as drive D:: rss %ld KiB\n", large.files, menu_rss(velmora, large.image_home));
  std::printf("main menu, its folder view as drive D:: rss %ld KiB\n", menu_rss(velmora, large.folder_home));
  std::error_code ec;
  fs::remove_all(work, ec);
  return status;
}
