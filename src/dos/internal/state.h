#pragma once
// Everything the DOS layer keeps between calls, in one object. The free
// functions of the layer work on the state installed; the process starts
// with one of its own, and a test installs a fresh one (testkit).
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include "dos/internal/drive_table.h"
#include "dos/internal/failure.h"
#include "dos/internal/host_names.h"
#include "dos/image/image_cache.h"
#include "dos/internal/listing_cache.h"

namespace vlm::dos::detail {

// The directory part of the path resolved last. The files of one directory
// are resolved one after the other, so its walk is done once for all of them.
struct DirectoryMemo {
  std::uint64_t generation = 0;
  // The directory the walk started from, whether it could climb above it,
  // and the components up to and including the last separator; `found` is
  // false until the first walk.
  std::string base;
  bool may_climb = false;
  bool confined = false;
  bool outside = false;  // the directory lies through a link out of its drive
  std::string prefix;
  bool found = false;
  std::string host;
  bool matching = true;
  // How much of `host` leads to the first component no listing held.
  std::size_t unlisted = std::string::npos;
  // The listing of `host` while names are still matched; it stays put for
  // as long as the generation does.
  const Listing* names = nullptr;
};

// Who the process is, as read permissions are judged; read on first use.
struct ProcessIdentity {
  bool known = false;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
};

// What only tests switch (testkit): listings that tell no entry types, as
// some file systems give them; and nothing put on the disk itself (no fsync)
// where the layer does so against a power cut, for tests of many jobs that
// need no such safety.
struct TestSwitches {
  bool listed_types_hidden = false;
  bool disk_syncs = true;
};

struct State {
  std::string home = ".";
  ListingCache listings;
  DriveTable drives;
  // Bumped whenever a cached listing or drive entry changes or goes, so that
  // a path resolved earlier is known to resolve the same way still.
  std::uint64_t generation = 0;
  DirectoryMemo memo;
  HostSplit length_split;
  ErrorState errors;
  FaultState faults;
  ImageCache images;
  ProcessIdentity identity;
  TestSwitches switches;
};

// The process's own state.
State& process_state();
inline State* installed_state = nullptr;
// The state installed; the process's own until another is installed.
inline State& state() {
  if (installed_state == nullptr) installed_state = &process_state();
  return *installed_state;
}
// Installs a state (nullptr: the process's own again); returns the one
// installed before.
State* install_state(State* s);

}  // namespace vlm::dos::detail
