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
// System calls, the least the job needs: per directory one openat and the
// getdents64 reads of its entries (the last one telling the end), per
// description file one openat and one read, per listed file one fstatat;
// the outputs are formatted straight into 64 KiB blocks, one write each.
//
// The two parts are two passes, as the scan and the conversion are two runs
// of the program in the screens. With --one-pass they are one walk, as the
// command line's job is: each directory is read once, and its listing
// serves the scan and the lookups of its files alike. Only the forms that
// the benchmark's discs use are handled (short lines, no links, no
// alternate descriptions): on those discs the outputs equal the program's
// byte for byte, which the benchmark checks.
//
//   bench_floor DRIVE_ROOT OUT_DIR NAME DESCR_NAME [--one-pass]
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <string>
#include <string_view>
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

// An output file written in 64 KiB blocks: lines are formatted straight
// into the block, which goes out whenever it is full.
class Out {
 public:
  explicit Out(const std::string& path) : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
  ~Out() {
    flush();
    if (fd_ >= 0) ::close(fd_);
  }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;
  bool ok() const { return fd_ >= 0 && !failed_; }
  Out& operator+=(std::string_view text) {
    while (!text.empty()) {
      const std::size_t n = std::min(text.size(), block - used_);
      std::memcpy(buffer_ + used_, text.data(), n);
      used_ += n;
      text.remove_prefix(n);
      if (used_ == block) flush();
    }
    return *this;
  }
  Out& operator+=(char c) { return *this += std::string_view(&c, 1); }
  void pad(std::size_t n) {
    for (; n > 0; --n) *this += ' ';
  }
  void flush() {
    if (fd_ >= 0 && used_ > 0 && ::write(fd_, buffer_, used_) != static_cast<ssize_t>(used_)) failed_ = true;
    used_ = 0;
  }

 private:
  static constexpr std::size_t block = 64 * 1024;
  int fd_;
  bool failed_ = false;
  std::size_t used_ = 0;
  char buffer_[block];
};

void append_number(Out& out, long long n) {
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, n);
  out += std::string_view(digits, static_cast<std::size_t>(r.ptr - digits));
}

void append_padded(Out& out, std::string_view text, std::size_t width) {
  out += text;
  if (text.size() < width) out.pad(width - text.size());
}

// The entries of a directory, read with getdents64 straight from its
// descriptor: one read per block of entries, and the one that ends it.
class Entries {
 public:
  explicit Entries(int fd) : fd_(fd) {}
  bool next(std::string_view& name, unsigned char& type) {
    if (at_ >= end_) {
      const ssize_t n = ::getdents64(fd_, buffer_, sizeof buffer_);
      if (n <= 0) return false;
      at_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    const char* record = buffer_ + at_;
    unsigned short length = 0;
    std::memcpy(&length, record + offsetof(struct dirent64, d_reclen), sizeof length);
    name = std::string_view(record + offsetof(struct dirent64, d_name));
    type = static_cast<unsigned char>(record[offsetof(struct dirent64, d_type)]);
    at_ += length;
    return true;
  }

 private:
  int fd_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  alignas(8) char buffer_[64 * 1024];
};

// ---- scan

struct Sub {
  std::string folded;
  std::string host;
};

// What a listing tells the walk of one directory: its subdirectories (valid
// DOS names) and whether the description file `descr` (folded) is there.
struct Found {
  std::vector<Sub> subs;
  bool has_descr = false;
  std::string folded;

  void see(int dir_fd, std::string_view name, unsigned char type, const std::string& descr) {
    if (name[0] == '.') return;  // ".", ".." and hidden names
    fold_into(folded, name);
    if (type == DT_UNKNOWN || type == DT_LNK) {
      struct stat st {};
      if (::fstatat(dir_fd, std::string(name).c_str(), &st, 0) != 0) return;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR && dos_name(folded)) subs.push_back({folded, std::string(name)});
    if (type == DT_REG && folded == descr) has_descr = true;
  }
};

// Goes down into the subdirectories in the DOS order, each name once,
// `relative` naming each while `walk` takes it.
template <typename Walk>
void descend(int dir_fd, std::vector<Sub>& subs, std::string& relative, Walk&& walk) {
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
}

class Scanner {
 public:
  Scanner(std::string_view descr, Out& out) : out_(out) { fold_into(descr_, descr); }

  // Lists one directory (the listing also tells whether the description file
  // is there), writes its line and goes down into its subdirectories.
  void walk(int dir_fd, std::string& relative) {
    Found found;
    {
      Entries entries(dir_fd);
      std::string_view name;
      unsigned char type = DT_UNKNOWN;
      while (entries.next(name, type)) found.see(dir_fd, name, type, descr_);
    }
    if (!relative.empty() && found.has_descr) {
      out_ += relative;
      out_ += "  ";
      append_number(out_, number_++);
      out_ += "\r\n";
    }
    descend(dir_fd, found.subs, relative, [this](int fd, std::string& path) { walk(fd, path); });
    ::close(dir_fd);
  }

 private:
  Out& out_;
  std::string descr_;
  int number_ = 1;
};

// ---- convert

// One host directory: its descriptor and its names by folded name (the exact
// upper-case name wins, else the first in byte order), read once with
// getdents64 into one block of text and an open-addressing table of offsets.
struct Dir {
  std::string folded_path;  // DOS path below the drive, folded
  int fd = -1;
  bool listed = false;
  std::string text;  // folded name, NUL, host name, NUL; one after the other
  std::vector<std::uint32_t> slots;  // offset + 1 into text; 0 is empty

  void close() { ::close(fd); }
  static std::size_t hash(std::string_view s) {
    std::size_t h = 14695981039346656037ull;
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
  }
  std::string_view folded_at(std::uint32_t at) const { return std::string_view(text.data() + at); }
  std::string_view host_at(std::uint32_t at) const {
    return std::string_view(text.data() + at + folded_at(at).size() + 1);
  }
  void list() {
    list([](std::string_view, unsigned char) {});
  }
  // Reads the names, telling `seen` each with its listed type.
  template <typename Seen>
  void list(Seen&& seen) {
    listed = true;
    std::vector<std::uint32_t> starts;
    Entries entries(fd);
    std::string_view name;
    unsigned char type = DT_UNKNOWN;
    while (entries.next(name, type)) {
      seen(name, type);
      starts.push_back(static_cast<std::uint32_t>(text.size()));
      for (char c : name) text += upper(c);
      text += '\0';
      text += name;
      text += '\0';
    }
    std::size_t size = 16;
    while (size < starts.size() * 2) size *= 2;
    slots.assign(size, 0);
    for (std::uint32_t at : starts) {
      const std::string_view folded = folded_at(at);
      const std::string_view host = host_at(at);
      for (std::size_t i = hash(folded) & (size - 1);; i = (i + 1) & (size - 1)) {
        if (slots[i] == 0) {
          slots[i] = at + 1;
          break;
        }
        if (folded_at(slots[i] - 1) != folded) continue;
        const std::string_view held = host_at(slots[i] - 1);
        if (host == folded || (held != folded && host < held)) slots[i] = at + 1;
        break;
      }
    }
  }
  // The host name of a folded name; empty when there is none.
  std::string_view find(std::string_view folded) {
    if (!listed) list();
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = hash(folded) & mask; slots[i] != 0; i = (i + 1) & mask) {
      if (folded_at(slots[i] - 1) == folded) return host_at(slots[i] - 1);
    }
    return {};
  }
};

class Converter {
 public:
  Converter(int root_fd, std::string_view descr, Out& script, Out& list, Out& log)
      : script_(script), list_(list), log_(log) {
    fold_into(descr_, descr);
    stack_.push_back(Dir{"", root_fd, false, {}, {}});
  }
  ~Converter() {
    for (Dir& d : stack_) d.close();
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  void directory(std::string_view path, std::string_view number) { directory_in(enter(path), path, number); }

  // A directory already open and listed (or nothing: not there).
  void directory_in(Dir* dir, std::string_view path, std::string_view number) {
    const std::string_view descr_host = dir != nullptr ? dir->find(descr_) : std::string_view();
    host_.assign(descr_host);
    const int descr_fd = !descr_host.empty() ? ::openat(dir->fd, host_.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (descr_fd < 0) {
      log_ += " ERROR File D:\\";
      log_ += path;
      log_ += "\\";
      log_ += descr_;
      log_ += " doesn't exist skip directory \r\n";
      return;
    }
    for (Out* o : {&script_, &log_}) {
      *o += "(TR_CDDIR)  ";
      *o += number;
      *o += "  D:\\";
      *o += path;
      *o += "\r\n";
    }
    const std::string_view text = read_whole(descr_fd);
    ::close(descr_fd);
    std::string_view rest = text;
    while (!rest.empty()) {
      const std::size_t lf = rest.find('\n');
      const std::string_view line = rest.substr(0, lf == std::string_view::npos ? rest.size() : lf + 1);
      rest.remove_prefix(line.size());
      entry(*dir, line, number);
    }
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
      const std::string_view component = std::string_view(key_).substr(at, end - at);
      Dir& parent = stack_.back();
      const std::string_view host = parent.find(component);
      host_.assign(host.empty() ? component : host);
      const int fd = ::openat(parent.fd, host_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return nullptr;
      stack_.push_back(Dir{key_.substr(0, end), fd, false, {}, {}});
      at = end;
    }
    return &stack_.back();
  }

  // One read for a description file that fits the block; a regular file
  // reads short only at its end.
  std::string_view read_whole(int fd) {
    std::size_t got = 0;
    for (;;) {
      if (text_.size() - got < 64 * 1024) text_.resize(got + 64 * 1024);
      const ssize_t n = ::read(fd, text_.data() + got, text_.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
      if (got < text_.size()) break;
    }
    return std::string_view(text_.data(), got);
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
    const std::string_view host = dir.find(key_);
    struct stat st {};
    bool there = !host.empty();
    if (there) {
      host_.assign(host);
      there = ::fstatat(dir.fd, host_.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    if (!there) {
      log_ += " ERROR File ";
      log_ += name;
      log_ += " doesn't exist on CD, skip file \r\n";
      return;
    }
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(st.st_size));
    const std::string_view length(digits, static_cast<std::size_t>(r.ptr - digits));
    script_ += name;
    script_ += "  ";
    script_ += length;
    script_ += "  ";
    script_ += descr;
    script_ += "\r\n";
    append_padded(list_, number, 3);
    list_ += '|';
    append_padded(list_, name, 12);
    list_ += ' ';
    append_padded(list_, length, 7);
    list_ += ' ';
    list_ += descr;
    list_ += "\r\n";
  }

  Out& script_;
  Out& list_;
  Out& log_;
  std::string descr_;
  std::vector<Dir> stack_;
  std::string key_;
  std::string host_;
  std::string text_;
};

// ---- one pass

// The scan's walk, converting each directory it lists with the listing it
// read for the walk.
class OnePass {
 public:
  OnePass(std::string_view descr, Out& dat, Converter& converter) : dat_(dat), converter_(converter) {
    fold_into(descr_, descr);
  }

  void walk(int dir_fd, std::string& relative) {
    Dir here{relative, dir_fd, false, {}, {}};
    Found found;
    here.list([&](std::string_view name, unsigned char type) { found.see(dir_fd, name, type, descr_); });
    if (!relative.empty() && found.has_descr) {
      char digits[24];
      const auto r = std::to_chars(digits, digits + sizeof digits, number_++);
      const std::string_view number(digits, static_cast<std::size_t>(r.ptr - digits));
      dat_ += relative;
      dat_ += "  ";
      dat_ += number;
      dat_ += "\r\n";
      converter_.directory_in(&here, relative, number);
    }
    descend(dir_fd, found.subs, relative, [this](int fd, std::string& path) { walk(fd, path); });
    here.close();
  }

 private:
  Out& dat_;
  Converter& converter_;
  std::string descr_;
  int number_ = 1;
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

void log_head(Out& log, const std::string& out) {
  log += "\r\nC O N V E R T E R  L O G\r\nScript File      : ";
  log += out;
  log += ".BBS\r\n\r\nE R R O R S\r\n";
}

int one_pass(const std::string& root, const std::string& out, const char* name, const std::string& descr) {
  Out dat(out + ".DAT");
  Out script(out + ".BBS");
  Out list(out + ".ALL");
  Out log(out + ".LOG");
  const int root_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0 || !dat.ok() || !script.ok() || !list.ok() || !log.ok()) return 2;
  dat += name;
  dat += ".BBS\r\n";
  log_head(log, out);
  {
    // The converter's own root is never entered: every directory comes
    // from the walk.
    Converter converter(::dup(root_fd), descr, script, list, log);
    OnePass walk(descr, dat, converter);
    std::string relative;
    walk.walk(root_fd, relative);
  }
  log += "\r\nStop conversion\r\n";
  for (Out* o : {&dat, &script, &list, &log}) o->flush();
  return dat.ok() && script.ok() && list.ok() && log.ok() ? 0 : 2;
}

int main(int argc, char** argv) {
  const bool single = argc == 6 && std::string_view(argv[5]) == "--one-pass";
  if (argc != 5 && !single) {
    std::fprintf(stderr, "usage: bench_floor DRIVE_ROOT OUT_DIR NAME DESCR_NAME [--one-pass]\n");
    return 1;
  }
  const std::string root = argv[1];
  const std::string out = std::string(argv[2]) + "/" + argv[3];
  const std::string descr = argv[4];
  if (single) return one_pass(root, out, argv[3], descr);
  const std::string dat_path = out + ".DAT";

  {
    Out dat(dat_path);
    const int root_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!dat.ok() || root_fd < 0) {
      std::fprintf(stderr, "bench_floor: cannot open %s or %s\n", root.c_str(), dat_path.c_str());
      return 2;
    }
    dat += argv[3];
    dat += ".BBS\r\n";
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
  log_head(log, out);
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
  log += "\r\nStop conversion\r\n";
  script.flush();
  list.flush();
  log.flush();
  return script.ok() && list.ok() && log.ok() ? 0 : 2;
}
