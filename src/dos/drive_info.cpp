#include "dos/drive_info.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "dos/directory.h"
#include "dos/internal/drive_table.h"
#include "dos/paths.h"
#include "dos/internal/state.h"

namespace vlm::dos {

namespace {

namespace fs = std::filesystem;

// More links than this in a row are a loop.
constexpr int max_link_hops = 40;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Follows `path` to its end. An existing end is given as its canonical path;
// otherwise `missing` is set and the place the last link points to is given,
// with the links of its existing part followed.
fs::path follow(fs::path path, bool& missing) {
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  if (!ec) {
    missing = false;
    return real;
  }
  missing = true;
  for (int hop = 0; hop < max_link_hops; ++hop) {
    if (!fs::is_symlink(fs::symlink_status(path, ec)) || ec) break;
    fs::path to = fs::read_symlink(path, ec);
    if (ec) break;
    path = to.is_absolute() ? to : path.parent_path() / to;
  }
  fs::path end = fs::weakly_canonical(path, ec);
  return ec ? fs::absolute(path, ec).lexically_normal() : end;
}

// A drive entry that is a dangling symbolic link, or that ends at what is
// neither a folder nor a file (a FIFO, a device), is no drive to the file
// layer, but the operator wants to know where it points.
std::optional<DriveRoot> entry_of_no_drive(char letter) {
  const fs::path table = fs::path(home()) / "drives";
  for (const std::string& name : detail::drive_entry_names(letter)) {
    std::error_code ec;
    const fs::path entry = table / name;
    if (!fs::exists(fs::symlink_status(entry, ec)) || ec) continue;
    bool missing = true;
    fs::path end = follow(entry, missing);
    return DriveRoot{missing ? DriveRoot::Kind::missing : DriveRoot::Kind::other, end.string(), {}};
  }
  return std::nullopt;
}

}  // namespace

std::optional<DriveRoot> drive_root_target(std::string_view dos_path) {
  const bool drive_letter = dos_path.size() >= 2 && dos_path[1] == ':' && is_letter(dos_path[0]);
  if (drive_letter) {
    const Drive* drive = detail::find_drive(dos_path[0]);
    if (drive == nullptr) {
      // A letter bound to what is no drive shows where the binding points.
      const detail::DriveTable::Binding* bound = detail::state().drives.binding(dos_path[0]);
      if (bound != nullptr && bound->active) {
        bool missing = true;
        fs::path end = follow(bound->source, missing);
        const DriveRoot::Kind kind = missing ? DriveRoot::Kind::missing : DriveRoot::Kind::other;
        return DriveRoot{kind, end.string(), {}};
      }
      return entry_of_no_drive(dos_path[0]);
    }
    if (drive->kind() == DriveKind::image) {
      bool missing = false;
      std::string reason = detail::state().images.problem(drive->source());
      const DriveRoot::Kind kind = reason.empty() ? DriveRoot::Kind::image : DriveRoot::Kind::bad_image;
      return DriveRoot{kind, follow(drive->source(), missing).string(), std::move(reason)};
    }
  }
  std::optional<std::string> host = resolve(dos_path);
  if (!host) return std::nullopt;
  bool missing = false;
  fs::path end = follow(*host, missing);
  std::error_code ec;
  DriveRoot::Kind kind = missing                       ? DriveRoot::Kind::missing
                         : fs::is_directory(end, ec) ? DriveRoot::Kind::directory
                                                     : DriveRoot::Kind::other;
  return DriveRoot{kind, end.string(), {}};
}

bool drive_usable(std::string_view dos_path) { return static_cast<bool>(Directory::open(dos_path.substr(0, 2))); }

std::string drive_reason(std::string_view dos_path) {
  const std::optional<DriveRoot> root = drive_root_target(dos_path);
  if (!root) return {};
  switch (root->kind) {
    case DriveRoot::Kind::bad_image: return root->reason;
    case DriveRoot::Kind::missing: return reason_text(Failure{-1, ENOENT});
    case DriveRoot::Kind::other: return reason_text(Failure{-1, ENOTDIR});
    case DriveRoot::Kind::directory:
    case DriveRoot::Kind::image: {
      // There, but it may still refuse to be read (its permissions).
      const Directory root_dir = Directory::open(dos_path.substr(0, 2));
      if (!root_dir) return reason_text(root_dir.failure());
      break;
    }
  }
  return {};
}

}  // namespace vlm::dos
