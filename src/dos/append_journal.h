#pragma once
// A journal of appends. Before a run appends to its files it records which
// host files they are and how long, in a small file beside the first of
// them, and holds that file locked for as long as it lives. A run that is
// killed on the way (SIGKILL, the out-of-memory killer, a power cut) leaves
// the journal behind with nobody holding its lock; a later run puts the
// files back from it, so a run appends the whole of itself or nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/files.h"

namespace vlm::dos {

// How a journal's name ends: "<file name>.journal", beside that file.
inline constexpr std::string_view journal_suffix = ".journal";

class AppendJournal {
 public:
  // A file the run appends to, open and locked by it.
  struct Tracked {
    File* file = nullptr;
    // The run made it: one that does not finish removes it again.
    bool created = false;
  };
  enum class Begin { begun, held, failed };

  AppendJournal() = default;
  ~AppendJournal();
  AppendJournal(AppendJournal&& other) noexcept;
  AppendJournal& operator=(AppendJournal&& other) noexcept;
  AppendJournal(const AppendJournal&) = delete;
  AppendJournal& operator=(const AppendJournal&) = delete;

  // Records the files with their lengths now in the journal beside
  // `beside_dos_path`, on the disk before this returns. A journal that is
  // already there and held by nobody is a run that did not finish: it is
  // repaired first (the lengths are taken after that, and its line added
  // to `repairs`). `held`: another process holds it for longer than a
  // repair takes.
  Begin begin(std::string_view beside_dos_path, const std::vector<Tracked>& files,
              std::vector<std::string>& repairs);
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  // The run is about to put files it wrote beside its targets in their
  // place (host paths, temporary first). Once this returned true a run
  // that is killed among the renames is finished by the next one instead
  // of rolled back.
  bool record_replacements(const std::vector<std::pair<std::string, std::string>>& temp_to_target);
  // The files are as they are to stay (their bytes already on the disk):
  // the journal goes, and its removal reaches the disk. False when it could
  // not be removed.
  bool end();
  // errno of the last of those two that failed.
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  std::string path_;  // host path
  void close_fd();
};

// Puts back the files of every journal in the folder `dos_dir` that no
// living run holds: cut back to their recorded lengths while they are the
// files recorded, removed where the run had made them, and a replacement
// the run had begun completed. One line per journal tells what was done.
std::vector<std::string> repair_interrupted_appends(std::string_view dos_dir);

// Removes the files create_beside made in the folder `dos_dir` whose
// writer is gone (their lock is free).
void remove_leftover_temporaries(std::string_view dos_dir);

}  // namespace vlm::dos
