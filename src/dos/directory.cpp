// Directories held open: the handle the engines use, and the way any drive
// kind can give one, through its path-by-path calls.
#include "dos/directory.h"

#include <utility>

#include "dos/internal/directory_node.h"
#include "dos/internal/drive.h"
#include "dos/internal/drive_table.h"
#include "dos/internal/failure.h"
#include "dos/internal/host_names.h"
#include "dos/names.h"
#include "dos/search.h"
#include "text/text.h"

namespace vlm::dos {

namespace detail {

// Writes the upper-cased name to dos_name: "games" gives "GAMES", while "a.b" is refused before
// dos_name is touched. After a refusal dos_name may hold an old or an invalid name.
bool walk_name(std::string_view host_name, std::string& dos_name) {
  // Hidden names are not asked for, and "*." takes no name with a point.
  if (host_name.empty() || host_name.size() > 8 || host_name.find('.') != std::string_view::npos) return false;
  dos_name.assign(host_name);
  upper_case(dos_name);
  return valid_dos_name(dos_name);
}

bool unopenable_name(std::string_view host_name) {
  if (host_name.empty() || host_name[0] == '.') return false;
  return !valid_dos_name(fold(host_name));
}

namespace {

// A directory known by its path on the drive; every call goes to the drive
// (found again by its letter, as the drive table may be renewed meanwhile).
class PathNode final : public DirectoryNode {
 public:
  PathNode(char letter, std::string path) : letter_(letter), path_(std::move(path)) {}

  // Appends to out.entries, where Directory::list_for_walk() has already put "." and ".."; the
  // file to find is ignored, since nothing is noted here for later lookups.
  bool list_for_walk(WalkListing& out, std::string_view) override {
    Drive* drive = find_drive(letter_);
    std::vector<FindEntry> found;
    if (drive == nullptr || !drive->list(path_, "*.", attr_directory, found)) return false;
    for (FindEntry& e : found) {
      // The caller added these two itself, so taking them from the drive would list them twice.
      if (e.name == "." || e.name == "..") continue;
      const bool directory = (e.attributes & attr_directory) != 0;
      // Copied before the next line moves e.name away; enter() builds its path from this copy.
      std::string host = e.name;
      out.entries.push_back({std::move(e.name), directory, 0, std::move(host)});
    }
    if (out.want_unopenable) drive->unopenable_directories(path_, out.unopenable);
    return true;
  }

  bool list_files(std::vector<std::string>& out) override {
    Drive* drive = find_drive(letter_);
    std::vector<FindEntry> found;
    if (drive == nullptr || !drive->list(path_, "*.*", 0, found)) return false;
    for (FindEntry& e : found) out.push_back(std::move(e.name));
    return true;
  }

  std::unique_ptr<DirectoryNode> enter(const WalkEntry& entry) override {
    std::string path = below(entry.host);
    Drive* drive = find_drive(letter_);
    // The identity serves only as a test that a directory is there; no handle is kept, so its
    // removal later shows only at the next call.
    if (drive == nullptr || !drive->directory_identity(path)) return nullptr;
    return std::make_unique<PathNode>(letter_, std::move(path));
  }

  std::unique_ptr<DirectoryNode> open_sub(std::string_view component) override {
    std::string path = below(component);
    Drive* drive = find_drive(letter_);
    if (drive == nullptr || !drive->directory_identity(path)) {
      // Directory's constructor reads last_failure() for a null node, so the reason has to be
      // recorded before returning.
      fail_with_code(-1);
      return nullptr;
    }
    return std::make_unique<PathNode>(letter_, std::move(path));
  }

  std::optional<DirIdentity> identity() override {
    Drive* drive = find_drive(letter_);
    return drive != nullptr ? drive->directory_identity(path_) : std::nullopt;
  }

  std::optional<std::int64_t> file_length(std::string_view name) override {
    Drive* drive = find_drive(letter_);
    if (drive == nullptr) {
      fail_with_code(-1);
      return std::nullopt;
    }
    return drive->file_length(below(name));
  }

  File open_read(std::string_view name) override {
    Drive* drive = find_drive(letter_);
    if (drive == nullptr) {
      fail_with_code(-1);
      return File();
    }
    return drive->open_read(below(name));
  }

 private:
  // A root opened as "D:" has an empty path, so "GAMES" gives "\GAMES" there, and "SAVE" below
  // that gives "\GAMES\SAVE".
  std::string below(std::string_view name) const {
    std::string p = path_;
    p += '\\';
    p += name;
    return p;
  }

  char letter_;
  std::string path_;
};

}  // namespace

}  // namespace detail

using namespace detail;

// Gives a node that works by path, once directory_identity() shows a directory there; the path is
// copied, as the node may outlive the caller's view.
std::unique_ptr<DirectoryNode> Drive::open_directory(char letter, std::string_view path) {
  if (!directory_identity(path)) {
    fail_with_code(-1);
    return nullptr;
  }
  return std::make_unique<PathNode>(letter, std::string(path));
}

void Drive::unopenable_directories(std::string_view, std::vector<std::string>&) {}

std::string Drive::name_behind(std::string_view) { return {}; }

// Defaulted here and not in the header, as destroying node_ needs DirectoryNode to be a complete
// type.
Directory::Directory() = default;
Directory::~Directory() = default;
Directory::Directory(Directory&& other) noexcept = default;
Directory& Directory::operator=(Directory&& other) noexcept = default;
Directory::Directory(std::unique_ptr<DirectoryNode> node) : node_(std::move(node)) {
  if (!node_) failure_ = last_failure();
}

Directory Directory::failed() { return Directory(nullptr); }

Directory Directory::open(std::string_view dos_path) {
  if (!names_drive(dos_path) || dos_path.find('\0') != std::string_view::npos) {
    fail_with_code(-1);
    return failed();
  }
  Drive* drive = find_drive(dos_path[0]);
  if (drive == nullptr) {
    fail_with_code(-1);
    return failed();
  }
  // Cuts off the letter and colon: "D:\GAMES" is passed on as "\GAMES", "D:" as an empty path.
  return Directory(drive->open_directory(dos_path[0], dos_path.substr(2)));
}

bool Directory::list_for_walk(WalkListing& out, std::string_view also_find) {
  out.entries.clear();
  out.outside.clear();
  out.unopenable.clear();
  if (!node_) return false;
  out.entries.push_back({".", true, 0, "."});
  out.entries.push_back({"..", true, 0, ".."});
  if (node_->list_for_walk(out, also_find)) return true;
  failure_ = last_failure();
  // Takes back "." and ".." too, with whatever entries the node added before it failed.
  out.entries.clear();
  out.unopenable.clear();
  return false;
}

bool Directory::list_files(std::vector<std::string>& out) {
  out.clear();
  if (!node_) return false;
  if (node_->list_files(out)) return true;
  out.clear();
  return false;
}

Directory Directory::enter(const WalkEntry& entry) {
  // Entering "." or ".." would send a walk round in circles or upwards.
  if (!node_ || !entry.directory || entry.name == "." || entry.name == "..") return Directory();
  return Directory(node_->enter(entry));
}

// Opens one component after another, each from the node before: "A\B" opens "A", then "B" from it.
// A single separator at the end is accepted, but a leading or doubled one gives an empty part and
// fails. An empty path opens nothing.
Directory Directory::open_below(std::string_view relative) {
  std::unique_ptr<DirectoryNode> at;
  DirectoryNode* from = node_.get();
  while (from != nullptr && !relative.empty()) {
    const std::size_t end = relative.find_first_of("\\/");
    const std::string_view part = relative.substr(0, end);
    relative.remove_prefix(end == std::string_view::npos ? relative.size() : end + 1);
    if (part.empty() || part == "." || part == "..") {
      fail_with_code(-1);
      return failed();
    }
    // open_sub() runs on the old node before the assignment destroys it; a null result ends the
    // loop and leaves the returned Directory not open.
    at = from->open_sub(part);
    from = at.get();
  }
  return Directory(std::move(at));
}

std::optional<DirIdentity> Directory::identity() {
  return node_ ? node_->identity() : std::nullopt;
}

bool Directory::entered_as_child() const { return node_ && node_->entered_as_child(); }

Result<std::int64_t> Directory::file_length(std::string_view name) {
  // Asked before the name is checked, so a call with a refused name counts as an open too.
  if (open_fault()) return last_failure();
  if (!node_ || !valid_once_upper_cased(name)) {
    fail_with_code(-1);
    return last_failure();
  }
  // The optional is tested, not the length, so an empty file gives 0 as a success.
  if (std::optional<std::int64_t> length = node_->file_length(name)) return *length;
  return last_failure();
}

File Directory::open_read(std::string_view name) {
  if (open_fault()) return failed_open();
  if (!node_ || !valid_once_upper_cased(name)) {
    fail_with_code(-1);
    return failed_open();
  }
  File file = node_->open_read(name);
  return file ? std::move(file) : failed_open();
}

}  // namespace vlm::dos
