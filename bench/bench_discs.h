#pragma once
// The synthetic discs of the job benchmark: lower-case names on the disc,
// upper-case names in each FILES.BBS with a length and a date column. File
// lengths are set without writing data, so a disc of a million files needs
// inodes but hardly any blocks. A disc is kept between runs in the build
// folder and made again only when its shape changed.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace bench {

struct Shape {
  std::string name;
  int tops = 0;    // directories below the root (chains for a deep disc)
  int levels = 1;  // directories in each chain, each inside the one before
  int files = 0;   // files each description file names
  int missing = 0;  // every missing-th of them is not on the disc (0: none)

  long present() const { return missing > 0 ? files - files / missing : files; }
  long entries() const { return static_cast<long>(tops) * levels * present(); }
  long directories() const { return static_cast<long>(tops) * levels; }
  std::string spec() const {
    return name + " " + std::to_string(tops) + " " + std::to_string(levels) + " " + std::to_string(files) + " " +
           std::to_string(missing) + " v2";
  }
};

inline std::string digits(long n, int width) {
  std::string s = std::to_string(n);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width - static_cast<int>(s.size())), '0');
  return s;
}

// One directory: the description file naming `files` data files, and those
// of them that are on the disc (all but every `missing`-th).
inline void fill_directory(const std::filesystem::path& dir, long first_index, int files, int missing, long dir_index) {
  std::string bbs;
  for (int f = 1; f <= files; ++f) {
    const long index = first_index + f;
    const std::string number = digits(f, 5);
    const std::string host = dir / ("f" + number + ".zip");
    const int fd = missing > 0 && f % missing == 0 ? -1 : ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      // Lengths of one to six digits, so the list's columns are exercised.
      const long length = 1 + (index * 7919) % 300000;
      if (::ftruncate(fd, length) != 0) { /* an empty file is still a file */ }
      ::close(fd);
    }
    bbs += "F" + number + ".ZIP  " + std::to_string(f) + "  01-02-96  Description of file " + std::to_string(f) +
           " in directory " + std::to_string(dir_index) + "\r\n";
  }
  std::ofstream(dir / "files.bbs", std::ios::binary) << bbs;
}

inline void write_slot(std::string& out, const std::string& text) {
  std::string s = text;
  s.resize(31, '\0');
  out += s;
}

// A home with the settings, the drive table entry D and the disc of `shape`
// (empty when the shape has no directories). Returns the home.
inline std::filesystem::path make_disc(const std::filesystem::path& base, const Shape& shape) {
  namespace fs = std::filesystem;
  const fs::path top = base / shape.name;
  const fs::path home = top / "home";
  const fs::path stamp = top / "stamp";
  {
    std::ifstream in(stamp);
    std::string seen;
    if (std::getline(in, seen) && seen == shape.spec()) return home;
  }
  std::error_code ec;
  fs::remove_all(top, ec);
  const fs::path disc = home / "drives" / "D";
  fs::create_directories(disc);
  fs::create_directories(top / "floor");
  std::string dirs;
  write_slot(dirs, ".");
  write_slot(dirs, "D:");
  write_slot(dirs, ".");
  write_slot(dirs, ".");
  write_slot(dirs, "true");
  write_slot(dirs, "FILES.BBS");
  dirs.append(206, '\0');
  std::ofstream(home / "vlmdirs.ini", std::ios::binary) << dirs;

  std::atomic<int> next{0};
  auto work = [&] {
    for (int t = next++; t < shape.tops; t = next++) {
      fs::path dir = disc / (shape.levels > 1 ? "c" + digits(t + 1, 3) : "dir" + digits(t + 1, 5));
      for (int level = 1; level <= shape.levels; ++level) {
        if (level > 1) dir /= "l" + digits(level, 2);
        fs::create_directory(dir);
        const long dir_index = static_cast<long>(t) * shape.levels + level;
        fill_directory(dir, (dir_index - 1) * shape.files, shape.files, shape.missing, dir_index);
      }
    }
  };
  std::vector<std::thread> workers;
  const unsigned n = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  for (unsigned i = 0; i < n; ++i) workers.emplace_back(work);
  for (std::thread& w : workers) w.join();
  std::ofstream(stamp) << shape.spec() << "\n";
  return home;
}

}  // namespace bench
