#pragma once
// A drive of the drive table. Each kind keeps its files its own way (a host
// folder, a CD-ROM image); the DOS layer reaches a drive's files only
// through this interface.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/files.h"
#include "dos/internal/host_names.h"
#include "dos/identity.h"
#include "dos/search.h"

namespace vlm::dos {

namespace detail {
class DirectoryNode;
}  // namespace detail

enum class DriveKind {
  directory,  // a host folder or a symbolic link to one
  image,      // a CD-ROM image file
};

// A path within a drive is what follows "X:" in a DOS path: components
// separated by "\" or "/", where "" and "\" are the root. The caller has
// refused paths holding a NUL. Every operation reports its failures as
// errors.h describes.
class Drive {
 public:
  Drive() = default;
  virtual ~Drive() = default;
  Drive(const Drive&) = delete;
  Drive& operator=(const Drive&) = delete;

  virtual DriveKind kind() const = 0;
  // The host folder or file the drive stands for, as it was named.
  virtual const std::string& source() const = 0;

  // Where a path within the drive lies on the host, split as resolve_split()
  // gives it, when the drive's files are host files; false otherwise. Only
  // such a drive is written to, created in, removed from or renamed in.
  // Reports nothing.
  virtual bool host_location(std::string_view path, detail::HostSplit& out) = 0;
  // The entries of directory `dir` whose names match `name_pattern`, as
  // Search::first returns them, appended to `out`; false when the directory
  // cannot be listed.
  virtual bool list(std::string_view dir, std::string_view name_pattern, std::uint8_t attributes,
                    std::vector<FindEntry>& out) = 0;
  // A regular file opened for reading; not open on failure.
  virtual File open_read(std::string_view path) = 0;
  // The length of a file exactly when open_read would succeed.
  virtual std::optional<std::int64_t> file_length(std::string_view path) = 0;
  // The directory a path names; nothing when it names none (reports nothing).
  virtual std::optional<DirIdentity> directory_identity(std::string_view path) = 0;
  // A directory held open (see dos/directory.h); nullptr when the path names
  // none. `letter` is the drive's letter, by which a handle finds the drive
  // again. This one works through the calls above, path by path; a kind
  // that can hold a directory itself does better.
  virtual std::unique_ptr<detail::DirectoryNode> open_directory(char letter, std::string_view path);
  // The subdirectories of `dir` that no search returns because a DOS
  // program could not open them by their names, as WalkListing::unopenable
  // holds them, appended to `out`. A kind that cannot tell adds none.
  virtual void unopenable_directories(std::string_view dir, std::vector<std::string>& out);
  // The name of the file that a path naming nothing stands for under
  // another name the drive's files have (a disc's Joliet names): the name
  // to give instead as the path's last component; "" when there is none. A
  // kind without other names has none. Reports nothing.
  virtual std::string name_behind(std::string_view path);
};

}  // namespace vlm::dos
