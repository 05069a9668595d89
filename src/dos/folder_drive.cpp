// A host folder as a drive: its paths are matched component by component
// against the listing cache, and its files are host files.
#include "dos/folder_drive.h"

#include <utility>

#include "dos/failure.h"
#include "dos/host_files.h"

namespace vlm::dos::detail {
namespace {

// Listing, opening, length and identity all start in host_location, which places the drive path
// under root_; a host helper runs only once that has succeeded.
class FolderDrive final : public Drive {
 public:
  explicit FolderDrive(std::string host_dir) : root_(std::move(host_dir)) {}

  DriveKind kind() const override { return DriveKind::directory; }
  const std::string& source() const override { return root_; }

  bool host_location(std::string_view path, HostSplit& out) override {
    return resolve_within(root_, false, true, path, out);
  }

  bool list(std::string_view dir, std::string_view name_pattern, std::uint8_t attributes,
            std::vector<FindEntry>& out) override {
    HostSplit where;
    if (!host_location(dir, where)) {
      // An unresolved path records its failure here, since the false returned carries no reason;
      // `out` is left as the caller passed it.
      fail_with_code(-1);
      return false;
    }
    return list_host_directory(whole(where), name_pattern, attributes, out);
  }

  File open_read(std::string_view path) override {
    HostSplit where;
    if (!host_location(path, where)) {
      fail_with_code(-1);
      return File();
    }
    return open_host_file(whole(where), Mode::read);
  }

  std::optional<std::int64_t> file_length(std::string_view path) override {
    // This split is borrowed by reference, not built per call as in the other methods, so
    // host_location must fill it before host_file_length reads it.
    HostSplit& where = length_split();
    if (!host_location(path, where)) {
      fail_with_code(-1);
      return std::nullopt;
    }
    return host_file_length(where);
  }

  std::optional<DirIdentity> directory_identity(std::string_view path) override {
    HostSplit where;
    // Unlike the other lookups, an unresolved path records no failure here: the caller just gets
    // an empty result.
    if (!host_location(path, where)) return std::nullopt;
    return host_directory_identity(whole(where));
  }

 private:
  std::string root_;
};

}  // namespace

std::unique_ptr<Drive> make_folder_drive(std::string host_dir) {
  return std::make_unique<FolderDrive>(std::move(host_dir));
}

}  // namespace vlm::dos::detail
