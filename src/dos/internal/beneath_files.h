#pragma once
// What a folder drive does with a file or directory of its own, each opened
// beneath the drive's root (see beneath.h): its length, a read, a handle.
// `at` is a directory opened beneath the root, `at_rel` its path below the
// root, `name` a path below `at`; `listed` is the type a listing made in the
// same operation gave the name (DT_UNKNOWN when none did). Failures are
// reported as errors.h describes; a way out of the drive as -1.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/files.h"
#include "dos/identity.h"
#include "dos/internal/beneath.h"
#include "dos/search.h"

namespace vlm::dos::detail {

// The length of a regular file that opening it for reading would give.
std::optional<std::int64_t> length_beneath(const DriveRoot& root, int at, std::string_view at_rel,
                                           const std::string& name);
// length_beneath() of one name in `at` (no "/" in it), ended by a NUL as
// the system call takes it.
std::optional<std::int64_t> plain_length_beneath(const DriveRoot& root, int at, std::string_view at_rel,
                                                 const char* name);
// A regular file opened for reading, known on the host as `host_path`.
File read_beneath(const DriveRoot& root, int at, std::string_view at_rel, const std::string& name,
                  std::uint8_t listed, std::string host_path);
// A directory opened to be listed; one that refuses that is still opened to
// reach what lies in it (`list_error` then holds EACCES). -1 (errno set) on
// failure, not reported.
int directory_beneath(const DriveRoot& root, int at, std::string_view at_rel, std::string_view name,
                      int& list_error);
// Search::first() over the directory `rel` below the root: its names read
// from the directory itself and each entry looked at beneath the root, so
// links out of the drive are left out; false when it cannot be listed
// (reported).
bool list_beneath(const DriveRoot& root, std::string_view rel, std::string_view name_pattern,
                  std::uint8_t attributes, std::vector<FindEntry>& out);
// The directory a path names, links followed.
std::optional<DirIdentity> identity_beneath(const DriveRoot& root, std::string_view rel);

}  // namespace vlm::dos::detail
