#include "dos/image/image_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "dos/image/cd_image.h"
#include "dos/image/disc_sheet.h"
#include "dos/image/sector_source.h"

namespace vlm::dos {

namespace {

namespace fs = std::filesystem;

// A descriptor closed when it goes, unless given away.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int f) : fd(f) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int release() { return std::exchange(fd, -1); }
};

std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The files libcdio opens by name, under the names it picks its driver
// and its BIN by: a private folder of links to descriptors this process
// holds, so that what is read is exactly the files examined, whatever
// their own names are and whatever happens to those names meanwhile.
class SheetView final : public ImageKeepAlive {
 public:
  static std::unique_ptr<SheetView> make() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/velmora-disc-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return nullptr;
    auto view = std::make_unique<SheetView>();
    view->dir_ = pattern;
    return view;
  }
  ~SheetView() override {
    for (const std::string& link : links_) ::unlink(link.c_str());
    if (!dir_.empty()) ::rmdir(dir_.c_str());
  }
  // A link named `name` in the view to an open file; its path, or "" when
  // it could not be made.
  std::string link(const std::string& name, int fd) {
    std::string path = dir_ + "/" + name;
    if (::symlink(fd_path(fd).c_str(), path.c_str()) != 0) return {};
    links_.push_back(path);
    return path;
  }

 private:
  std::string dir_;
  std::vector<std::string> links_;
};

// Opens a host file for reading as a regular file; -1 with errno otherwise.
int open_regular(const std::string& path, struct stat& st) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int e = S_ISDIR(st.st_mode) ? EISDIR : (errno != 0 ? errno : EINVAL);
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

}  // namespace

std::string image_reason(ImageError error, int error_number) {
  if (error == ImageError::none) return {};
  return reason_text(Failure{-1, error_number, error});
}

std::unique_ptr<ImageIndex> open_image(const std::string& host_path, ImageOptions options, ImageError& error,
                                       int& error_number) {
  error = ImageError::none;
  error_number = 0;
  struct stat st {};
  Descriptor file(open_regular(host_path, st));
  if (file.fd < 0) {
    error = ImageError::unreadable;
    error_number = errno;
    return nullptr;
  }
  std::vector<HeldFile> held;
  held.push_back({file.fd, identity_of(st)});
  const DiscSheet sheet = examine_disc_file(file.fd, st.st_size);
  if (sheet.kind == DiscSheet::Kind::unsound) {
    error = ImageError::not_cd_image;
    return nullptr;
  }

  if (sheet.kind == DiscSheet::Kind::none) {
    std::unique_ptr<SectorSource> source = open_iso_file(fd_path(file.fd));
    if (!source) {
      // A plain image's signature with no whole descriptor after it: the
      // file ends inside the descriptors.
      char id[5] = {};
      const bool signature = ::pread(file.fd, id, sizeof id, 16 * 2048 + 1) == static_cast<ssize_t>(sizeof id) &&
                             std::memcmp(id, "CD001", sizeof id) == 0;
      error = signature ? ImageError::cut_short : ImageError::not_cd_image;
      return nullptr;
    }
    file.release();
    return CdImage::open(std::move(source), std::move(held), nullptr, std::move(options), error);
  }

  // A CUE sheet's BIN lies beside it unless its name says where: found
  // from the sheet's real place, links followed.
  Descriptor bin(-1);
  if (sheet.kind == DiscSheet::Kind::cue) {
    std::error_code ec;
    const fs::path real = fs::canonical(host_path, ec);
    fs::path named = sheet.data_file;
    if (named.is_relative()) named = (ec ? fs::path(host_path) : real).parent_path() / named;
    struct stat bin_st {};
    bin.fd = open_regular(named.string(), bin_st);
    if (bin.fd < 0) {
      error_number = errno;
      error = errno == ENOENT || errno == ENOTDIR ? ImageError::bin_missing : ImageError::bin_unreadable;
      return nullptr;
    }
    held.push_back({bin.fd, identity_of(bin_st)});
  }
  std::unique_ptr<SheetView> view = SheetView::make();
  if (!view) {
    error = ImageError::unreadable;
    error_number = errno;
    return nullptr;
  }
  std::string opened;
  switch (sheet.kind) {
    case DiscSheet::Kind::cue:
      opened = view->link("disc.cue", file.fd);
      if (view->link("disc.bin", bin.fd).empty()) opened.clear();
      break;
    case DiscSheet::Kind::toc:
      // libcdio finds a TOC file's data files by their names as written
      // (a relative name from the working folder), so they are not linked.
      opened = view->link("disc.toc", file.fd);
      break;
    case DiscSheet::Kind::nrg:
      opened = view->link("disc.nrg", file.fd);
      break;
    case DiscSheet::Kind::none:
    case DiscSheet::Kind::unsound:
      break;
  }
  if (opened.empty()) {
    error = ImageError::unreadable;
    error_number = errno != 0 ? errno : EIO;
    return nullptr;
  }
  bool audio_only = false;
  const CdioDriver driver = sheet.kind == DiscSheet::Kind::cue   ? CdioDriver::cue
                            : sheet.kind == DiscSheet::Kind::toc ? CdioDriver::toc
                                                                 : CdioDriver::nrg;
  // libcdio takes every BIN for 2352-byte sectors, so through a sheet of
  // MODE1/2048, which names a plain image, it finds no volume: a BIN whose
  // sheet libcdio took but in which it found none is read as a plain or
  // raw-sector image, the sheet and the BIN kept as for the sheet itself.
  Descriptor spare_sheet(sheet.kind == DiscSheet::Kind::cue ? ::fcntl(file.fd, F_DUPFD_CLOEXEC, 0) : -1);
  Descriptor spare_bin(sheet.kind == DiscSheet::Kind::cue ? ::fcntl(bin.fd, F_DUPFD_CLOEXEC, 0) : -1);
  std::unique_ptr<SectorSource> source = open_cdio_disc(opened, driver, audio_only);
  if (!source) {
    error = audio_only ? ImageError::audio_only : ImageError::not_cd_image;
    return nullptr;
  }
  file.release();
  bin.release();
  std::unique_ptr<ImageIndex> image = CdImage::open(std::move(source), held, std::move(view), options, error);
  if (image || spare_sheet.fd < 0 || spare_bin.fd < 0) return image;
  std::unique_ptr<SectorSource> plain = open_iso_file(fd_path(spare_bin.fd));
  if (!plain) return nullptr;
  const std::vector<HeldFile> spares{{spare_sheet.fd, held[0].identity}, {spare_bin.fd, held[1].identity}};
  ImageError plain_error = ImageError::none;
  spare_sheet.release();
  spare_bin.release();
  image = CdImage::open(std::move(plain), spares, nullptr, std::move(options), plain_error);
  if (image) error = ImageError::none;
  return image;
}

}  // namespace vlm::dos
