#pragma once
// What a drive kind gives for a directory held open (see dos/directory.h).
// Names given to it are plain names that a DOS program could open.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/directory.h"

namespace vlm::dos::detail {

class DirectoryNode {
 public:
  DirectoryNode() = default;
  virtual ~DirectoryNode() = default;
  DirectoryNode(const DirectoryNode&) = delete;
  DirectoryNode& operator=(const DirectoryNode&) = delete;

  virtual bool list_for_walk(WalkListing& out, std::string_view also_find) = 0;
  // As Directory::list_files; `out` is empty on entry.
  virtual bool list_files(std::vector<std::string>& out) = 0;
  virtual std::unique_ptr<DirectoryNode> enter(const WalkEntry& entry) = 0;
  // The subdirectory a path component (not "." or "..") names, matched as
  // a path's component is; nullptr (reported) when there is none.
  virtual std::unique_ptr<DirectoryNode> open_sub(std::string_view component) = 0;
  virtual std::optional<DirIdentity> identity() = 0;
  // As Directory::entered_as_child.
  virtual bool entered_as_child() const { return false; }
  virtual std::optional<std::int64_t> file_length(std::string_view name) = 0;
  virtual File open_read(std::string_view name) = 0;
};

// The walk's share of a listing: whether a name stands in a search for "*."
// (a valid DOS name without extension, hidden names left out), upper-cased
// into `dos_name`.
bool walk_name(std::string_view host_name, std::string& dos_name);
// Whether a name that is not hidden is left out of every search for not
// being one a DOS program could open.
bool unopenable_name(std::string_view host_name);

}  // namespace vlm::dos::detail
