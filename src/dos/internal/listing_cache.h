#pragma once
// The listing cache: host directories as read once, kept until the next wait
// for a key, and in step with the system's own changes.
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <string_view>
#include <vector>

namespace vlm::dos::detail {

// One host directory as read once: its names sorted by (folded name, name),
// so names differing only in case sit together, the first of them in byte
// order. The names lie one after the other in one block of text, each with
// the type readdir gave it, so a directory costs little more than its names.
struct Listing {
  struct Name {
    std::uint32_t at = 0;
    std::uint16_t size = 0;
    std::uint8_t type = 0;  // DT_* as readdir gave it (DT_UNKNOWN when it gave none)
  };
  bool readable = false;
  int error = 0;  // errno of a directory that could not be read
  std::string text;
  std::vector<Name> names;

  std::string_view name(const Name& n) const { return std::string_view(text).substr(n.at, n.size); }
  // The name a DOS component stands for: the exact name when present, else
  // the first case-insensitive match in byte order; nullptr when none.
  const Name* match(std::string_view component) const;
  void insert(std::string_view name, std::uint8_t type);
  void erase(std::string_view name);
  // Bytes it holds, for the cache's bound.
  std::size_t bytes() const { return text.capacity() + names.capacity() * sizeof(Name) + sizeof(Listing); }
  // Sorts names added in any order (by add()).
  void add(std::string_view name, std::uint8_t type);
  void sort();
};

// How many directories the cache keeps (the most recently used ones), and
// how many bytes of names: the newest directory is kept whatever its size.
constexpr std::size_t listing_capacity = 64;
constexpr std::size_t listing_byte_capacity = 1536 * 1024;

// A descriptor closed when it goes. Move-only.
class HeldDescriptor {
 public:
  HeldDescriptor() = default;
  explicit HeldDescriptor(int fd) : fd_(fd) {}
  ~HeldDescriptor() { reset(); }
  HeldDescriptor(HeldDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  HeldDescriptor& operator=(HeldDescriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  HeldDescriptor(const HeldDescriptor&) = delete;
  HeldDescriptor& operator=(const HeldDescriptor&) = delete;
  int get() const { return fd_; }
  void reset();
  // Lets go of the descriptor without closing it (another owner took it).
  void release() { fd_ = -1; }

 private:
  int fd_ = -1;
};

// Most recently used first; the map finds an entry of the list by its path.
struct ListingCache {
  using Entries = std::list<std::pair<std::string, Listing>>;
  Entries entries;
  std::unordered_map<std::string, Entries::iterator> index;
  std::size_t reads = 0;  // directories read from the host
  std::size_t held_reads = 0;  // listings of directories held open, read from their start
  // The directory handle: its host path and descriptor, and the directory
  // asked for last.
  std::string handle_dir;
  HeldDescriptor handle;
  std::string handle_asked;

  Listing* find(const std::string& dir);
  // Also lets go of the directory, so that nothing keeps the disc busy
  // while the program waits.
  void close_handle();
  void clear();
};

// A host directory read whole, as the cache holds it.
Listing read_listing(const std::string& host_dir);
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

}  // namespace vlm::dos::detail
