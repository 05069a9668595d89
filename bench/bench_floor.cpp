// The floor of a whole job: the least work that gives the directory file, the
// script file, the list and the log of a disc, written for the benchmark and
// sharing no code with the program. It does what the job cannot avoid and
// nothing more:
//
//   scan     read every directory once, keep its subdirectories (valid DOS
//            names, in the DOS order) and whether the description file is
//            there, write one line per directory that has one;
//   convert  read the directory file, read each listed directory once for
//            case-blind lookups, read its description file, one lookup and
//            one stat per listed file, write the three outputs.
//
// The two parts are two passes, as the scan and the conversion are two runs
// of the program. Only the forms that the benchmark's discs use are handled
// (short lines, no links, no alternate descriptions): on those discs the
// outputs equal the program's byte for byte, which the benchmark checks.
//
//   bench_floor DRIVE_ROOT OUT_DIR NAME DESCR_NAME
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void fold_into(std::string& out, std::string_view name) {
  out.assign(name);
  for (char& c : out) c = upper(c);
}

bool dos_char(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 128) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

// A folded name DOS could show: 8.3 of allowed characters, not a device.
bool dos_name(std::string_view n) {
  const std::size_t point = n.find('.');
  const std::string_view base = n.substr(0, point);
  const std::string_view ext = point == std::string_view::npos ? std::string_view() : n.substr(point + 1);
  if (base.empty() || base.size() > 8) return false;
  if (point != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
  for (char c : base) if (!dos_char(static_cast<unsigned char>(c))) return false;
  for (char c : ext) if (!dos_char(static_cast<unsigned char>(c))) return false;
  for (std::string_view d : {"CON", "AUX", "PRN", "NUL", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"}) {
    if (base == d) return false;
  }
  return true;
}

// An output file written in large blocks.
class Out {
 public:
  explicit Out(const std::string& path) : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
    buffer_.reserve(block * 2);
  }
  ~Out() { flush(); if (fd_ >= 0) ::close(fd_); }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;
  bool ok() const { return fd_ >= 0 && !failed_; }
  std::string& text() { return buffer_; }
  void maybe_flush() { if (buffer_.size() >= block) flush(); }
  void flush() {
    if (fd_ >= 0 && !buffer_.empty() && ::write(fd_, buffer_.data(), buffer_.size()) != static_cast<ssize_t>(buffer_.size())) {
      failed_ = true;
    }
    buffer_.clear();
  }

 private:
  static constexpr std::size_t block = 64 * 1024;
  int fd_;
  bool failed_ = false;
  std::string buffer_;
};

void append_number(std::string& out, long long n) {
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, r.ptr);
}

void append_padded(std::string& out, std::string_view text, std::size_t width) {
  out += text;
  if (text.size() < width) out.append(width - text.size(), ' ');
}

// ---- scan

struct Sub {
  std::string folded;
  std::string host;
};

class Scanner {
 public:
  Scanner(std::string_view descr, Out& out) : out_(out) { fold_into(descr_, descr); }

  // Lists one directory (the listing also tells whether the description file
  // is there), writes its line and goes down into its subdirectories.
  void walk(int dir_fd, std::string& relative) {
    DIR* d = ::fdopendir(dir_fd);
    if (d == nullptr) {
      ::close(dir_fd);
      return;
    }
    std::vector<Sub> subs;
    std::string folded;
    bool has_descr = false;
    while (const dirent* e = ::readdir(d)) {
      const std::string_view name(e->d_name);
      if (name[0] == '.') continue;  // ".", ".." and hidden names
      fold_into(folded, name);
      unsigned char type = e->d_type;
      if (type == DT_UNKNOWN || type == DT_LNK) {
        struct stat st {};
        if (::fstatat(dir_fd, e->d_name, &st, 0) != 0) continue;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      if (type == DT_DIR && dos_name(folded)) subs.push_back({folded, std::string(name)});
      if (type == DT_REG && folded == descr_) has_descr = true;
    }
    if (!relative.empty() && has_descr) {
      std::string& t = out_.text();
      t += relative;
      t += "  ";
      append_number(t, number_++);
      t += "\r\n";
      out_.maybe_flush();
    }
    std::sort(subs.begin(), subs.end(), [](const Sub& a, const Sub& b) {
      return a.folded != b.folded ? a.folded < b.folded : a.host < b.host;
    });
    const std::size_t base = relative.size();
    for (std::size_t i = 0; i < subs.size(); ++i) {
      if (i > 0 && subs[i].folded == subs[i - 1].folded) continue;
      if (base > 0) relative += '\\';
      relative += subs[i].folded;
      const int sub_fd = ::openat(dir_fd, subs[i].host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (sub_fd >= 0) walk(sub_fd, relative);
      relative.resize(base);
    }
    ::closedir(d);
  }

 private:
  Out& out_;
  std::string descr_;
  int number_ = 1;
};

// ---- convert

// One host directory: its descriptor and its names by folded name (the exact
// upper-case name wins, else the first in byte order).
struct Dir {
  std::string folded_path;  // DOS path below the drive, folded
  int fd = -1;
  DIR* stream = nullptr;  // over fd, once listed
  std::unordered_map<std::string, std::string> names;

  void close() {
    if (stream != nullptr) {
      ::closedir(stream);
    } else {
      ::close(fd);
    }
  }
  void list() {
    if (stream != nullptr) return;
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) return;
    stream = d;
    std::string folded;
    while (const dirent* e = ::readdir(d)) {
      const std::string_view name(e->d_name);
      fold_into(folded, name);
      auto [it, fresh] = names.try_emplace(folded, name);
      if (!fresh && (name == folded || (it->second != folded && name < it->second))) it->second = name;
    }
  }
  const std::string* find(const std::string& folded) {
    list();
    auto it = names.find(folded);
    return it == names.end() ? nullptr : &it->second;
  }
};

class Converter {
 public:
  Converter(int root_fd, std::string_view descr, Out& script, Out& list, Out& log)
      : script_(script), list_(list), log_(log) {
    fold_into(descr_, descr);
    stack_.push_back(Dir{"", root_fd, nullptr, {}});
  }
  ~Converter() {
    for (Dir& d : stack_) d.close();
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  void directory(std::string_view path, std::string_view number) {
    Dir* dir = enter(path);
    std::string& s = script_.text();
    const std::size_t header_at = s.size();
    s += "(TR_CDDIR)  ";
    s += number;
    s += "  D:\\";
    s += path;
    s += "\r\n";
    const std::string_view header(s.data() + header_at, s.size() - header_at);
    const std::string* descr_host = dir != nullptr ? dir->find(descr_) : nullptr;
    const int descr_fd = descr_host != nullptr ? ::openat(dir->fd, descr_host->c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (descr_fd < 0) {
      s.resize(header_at);
      log_.text() += " ERROR File D:\\" + std::string(path) + "\\" + descr_ + " doesn't exist skip directory \r\n";
      return;
    }
    log_.text() += header;
    read_whole(descr_fd, text_);
    ::close(descr_fd);
    std::string_view rest(text_);
    while (!rest.empty()) {
      const std::size_t lf = rest.find('\n');
      const std::string_view line = rest.substr(0, lf == std::string_view::npos ? rest.size() : lf + 1);
      rest.remove_prefix(line.size());
      entry(*dir, line, number);
    }
    script_.maybe_flush();
    list_.maybe_flush();
    log_.maybe_flush();
  }

 private:
  // The directory of a DOS path below the drive, reached from the nearest
  // directory already open on the way down.
  Dir* enter(std::string_view path) {
    fold_into(key_, path);
    while (stack_.size() > 1) {
      const std::string& top = stack_.back().folded_path;
      if (key_.size() >= top.size() && key_.compare(0, top.size(), top) == 0 &&
          (key_.size() == top.size() || key_[top.size()] == '\\')) {
        break;
      }
      stack_.back().close();
      stack_.pop_back();
    }
    std::size_t at = stack_.back().folded_path.size();
    while (at < key_.size()) {
      if (key_[at] == '\\') ++at;
      std::size_t end = key_.find('\\', at);
      if (end == std::string::npos) end = key_.size();
      const std::string component = key_.substr(at, end - at);
      Dir& parent = stack_.back();
      const std::string* host = parent.find(component);
      const int fd = ::openat(parent.fd, host != nullptr ? host->c_str() : component.c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return nullptr;
      stack_.push_back(Dir{key_.substr(0, end), fd, nullptr, {}});
      at = end;
    }
    return &stack_.back();
  }

  static void read_whole(int fd, std::string& out) {
    out.clear();
    char block[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd, block, sizeof block);
      if (n <= 0) break;
      out.append(block, static_cast<std::size_t>(n));
    }
  }

  // "NAME  LENGTH  DESCRIPTION": the length column is skipped, the
  // description runs to the line end.
  void entry(Dir& dir, std::string_view line, std::string_view number) {
    if (line.size() <= 10 || line[0] == ' ' || line[0] == '\t') return;
    std::size_t pos = line.find(' ');
    if (pos == std::string_view::npos) return;
    const std::string_view name = line.substr(0, pos);
    if (name.size() > 12) return;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    while (pos < line.size() && line[pos] != ' ') ++pos;
    std::string_view descr = line.substr(pos);
    while (!descr.empty() && (descr.back() == '\n' || descr.back() == '\r')) descr.remove_suffix(1);
    while (!descr.empty() && descr.front() == ' ') descr.remove_prefix(1);

    fold_into(key_, name);
    const std::string* host = dir.find(key_);
    struct stat st {};
    if (host == nullptr || ::fstatat(dir.fd, host->c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) {
      std::string& l = log_.text();
      l += " ERROR File ";
      l += name;
      l += " doesn't exist on CD, skip file \r\n";
      return;
    }
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(st.st_size));
    const std::string_view length(digits, static_cast<std::size_t>(r.ptr - digits));
    std::string& s = script_.text();
    s += name;
    s += "  ";
    s += length;
    s += "  ";
    s += descr;
    s += "\r\n";
    std::string& a = list_.text();
    append_padded(a, number, 3);
    a += '|';
    append_padded(a, name, 12);
    a += ' ';
    append_padded(a, length, 7);
    a += ' ';
    a += descr;
    a += "\r\n";
  }

  Out& script_;
  Out& list_;
  Out& log_;
  std::string descr_;
  std::vector<Dir> stack_;
  std::string key_;
  std::string text_;
};

bool read_file(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char block[64 * 1024];
  out.clear();
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n <= 0) break;
    out.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: bench_floor DRIVE_ROOT OUT_DIR NAME DESCR_NAME\n");
    return 1;
  }
  const std::string root = argv[1];
  const std::string out = std::string(argv[2]) + "/" + argv[3];
  const std::string descr = argv[4];
  const std::string dat_path = out + ".DAT";

  {
    Out dat(dat_path);
    const int root_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!dat.ok() || root_fd < 0) {
      std::fprintf(stderr, "bench_floor: cannot open %s or %s\n", root.c_str(), dat_path.c_str());
      return 2;
    }
    dat.text() += std::string(argv[3]) + ".BBS\r\n";
    Scanner scanner(descr, dat);
    std::string relative;
    scanner.walk(root_fd, relative);
    dat.flush();
    if (!dat.ok()) return 2;
  }

  std::string dat;
  if (!read_file(dat_path, dat)) return 2;
  Out script(out + ".BBS");
  Out list(out + ".ALL");
  Out log(out + ".LOG");
  const int root_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0 || !script.ok() || !list.ok() || !log.ok()) return 2;
  log.text() += "\r\nC O N V E R T E R  L O G\r\nScript File      : " + out + ".BBS\r\n\r\nE R R O R S\r\n";
  {
    Converter converter(root_fd, descr, script, list, log);
    std::string_view rest(dat);
    const std::size_t first = rest.find('\n');
    rest.remove_prefix(first == std::string_view::npos ? rest.size() : first + 1);
    while (!rest.empty()) {
      const std::size_t lf = rest.find('\n');
      std::string_view line = rest.substr(0, lf == std::string_view::npos ? rest.size() : lf + 1);
      rest.remove_prefix(line.size());
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
      const std::size_t gap = line.find("  ");
      if (gap == std::string_view::npos) continue;
      converter.directory(line.substr(0, gap), line.substr(gap + 2));
    }
  }
  log.text() += "\r\nStop conversion\r\n";
  script.flush();
  list.flush();
  log.flush();
  return script.ok() && list.ok() && log.ok() ? 0 : 2;
}
