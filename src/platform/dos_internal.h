#pragma once
// Pieces shared by the DOS file layer: the listing cache of host directories,
// the drive table, the error codes and the injected faults.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::dos::detail {

// ---- host names

// ASCII upper case; every other byte unchanged.
std::string fold(std::string_view name);
// dir + "/" + name, without doubling a separator already at the end of dir.
std::string join(std::string_view dir, std::string_view name);
// A host path split at its last "/": parent directory and last component.
struct HostSplit {
  std::string parent;
  std::string name;
};
HostSplit split_last(const std::string& host_path);

// resolve() in two parts: for a DOS path whose last component is a plain
// name, the host directory and the host name in it (resolve() joins them);
// for any other path the whole host path, with an empty name. False where
// resolve() gives nothing. `out` is overwritten, reusing its capacity.
bool resolve_split(std::string_view dos_path, HostSplit& out);

// ---- the listing cache

// One host directory as read once: its names sorted by (folded name, name),
// so names differing only in case sit together, the first of them in byte order.
struct Listing {
  struct Name {
    std::string folded;
    std::string name;
  };
  bool readable = false;
  int error = 0;  // errno of a directory that could not be read
  std::vector<Name> names;

  // The host name a DOS component stands for: the exact name when present,
  // else the first case-insensitive match in byte order.
  const std::string* match(std::string_view component) const;
  void insert(const std::string& name);
  void erase(const std::string& name);
};

// How many directories the cache keeps (the most recently used ones).
constexpr std::size_t listing_capacity = 64;

// The listing of a host directory, read when it is not cached. The reference
// stays valid until the next call into the cache.
const Listing& listing(const std::string& host_dir);
// Keep cached listings in step with the system's own changes.
void note_created(const std::string& host_path);
void note_removed(const std::string& host_path);
void note_renamed(const std::string& from_host, const std::string& to_host);
// A descriptor of a host directory to look names up in, or -1: the first time
// a directory is asked for in a row, and when it cannot be opened. One is
// kept open, for the directory asked for last, until the cache is dropped or
// the system renames something; it must not be closed.
int directory_handle(const std::string& host_dir);
// Directories read from the host since start-up (to check that work is not repeated).
std::size_t listings_read();
// Directories currently held.
std::size_t listings_cached();

// ---- the drive table

enum class DriveKind {
  directory,  // a directory or a symbolic link to one
  image,      // a CD-ROM image file (not readable yet: the drive fails to open)
};

struct Drive {
  DriveKind kind = DriveKind::directory;
  std::string host_path;
};

// The names an entry of the drive table may have for a letter, in the order
// they are tried: "D", "d", "D:", "d:".
std::array<std::string, 4> drive_entry_names(char letter);
// The entry of the drive table for a letter (either case), if there is one.
std::optional<Drive> find_drive(char letter);
void drop_drive_table();

// ---- errors and faults

// DOS-style code of a host errno: 0 write protected, 2 not ready, 12 general
// failure, -1 when it is no device error.
int code_of_errno(int err);
// Records a failure: last_error() becomes the code, and a device error code
// (0 or more) goes to the critical-error hook.
void fail_with_code(int code);
void fail_with_errno(int err);

// Each returns true when an injected fault makes this operation fail (and has
// reported it already).
bool open_fault();
bool read_fault();
bool write_fault();
// Bytes of a write of n that may still go out under the write limit; when
// fewer than n, the fault is reported.
std::size_t write_allowance(std::size_t n);

}  // namespace vlm::dos::detail
