#pragma once
// The other safe output (replacement.h has the first): appends to files
// that stay in place, kept whole or not at all. The set records which
// files they are and how long in an append journal before the first byte
// is appended, so that a run killed on the way is put back by the next one;
// one that lives to its end commits the set or rolls it back, and its
// destructor rolls back a set that was not committed (an error return, an
// exception unwinding).
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/append_journal.h"
#include "dos/files.h"
#include "dos/replacement.h"

namespace vlm::dos {

class AppendSet {
 public:
  // A file the run appends to, open and locked by it. The file object must
  // stay where it is, open, until the set is committed or rolled back.
  struct Target {
    File* file = nullptr;
    std::string dos_path;
    // The run made it: a roll back removes it again.
    bool created = false;
  };
  using Begin = AppendJournal::Begin;
  // What a commit or a roll back could not do, and the file it concerns.
  struct Fault {
    std::string_view what;  // "could not write file", "could not remove file"
    std::string path;
    std::optional<Failure> reason;  // why, when the host said
  };
  // The first step of a commit for one file.
  enum class Prepare { done, read_failed, write_failed };

  AppendSet() = default;
  // Rolls back a set that was not committed.
  ~AppendSet();
  AppendSet(const AppendSet&) = delete;
  AppendSet& operator=(const AppendSet&) = delete;

  // Takes a file into the set before its journal is begun. Nothing may be
  // appended to it until then; a roll back removes it where the run made
  // it.
  void add(const Target& file);
  // Records `leading` and the files added before, with their lengths now,
  // in a journal beside `leading` (named first in it), on the disk before
  // this returns; a journal a dead run left there is repaired first (its
  // line added to `repairs`). Not begun: nothing may be appended, and
  // `leading` is removed where the run made it and stays out of the set.
  Begin begin(const Target& leading, std::vector<std::string>& repairs);
  // Begun, and neither committed nor rolled back yet.
  bool pending() const { return state_ == State::pending; }
  // Committed or rolled back: nothing more is done to the files.
  bool settled() const { return state_ == State::kept || state_ == State::rolled_back; }
  // Committed: the appends stay (or replaced their files).
  bool kept() const { return state_ == State::kept; }
  // The journal's host path, also after it could not be made (empty when
  // not even its path was known).
  const std::string& journal_path() const { return journal_.path(); }
  // The length a file of the set had when it began: what a roll back cuts
  // it back to (-1: not in the set).
  std::int64_t start(const File& file) const;

  // While a failure can still be told, before commit(), for each file that
  // is to be kept: its appends reach the disk; or, when the run is to
  // replace the file by what it appended (`replace`), that part is written
  // into a file beside it and reaches the disk.
  Prepare prepare(File& file, bool replace);
  // Keeps the appends: the prepared replacements, recorded in the journal
  // first, are renamed over their files; then the journal goes. When a
  // journal left behind would have the next run cut the appends back, or a
  // replacement cannot go in, the set is rolled back instead (a replacement
  // already in place stays) and the fault said.
  std::optional<Fault> commit();
  // Puts the files back, while still open and locked: cut back to their
  // lengths at the start, removed where the run made them, a prepared
  // replacement dropped; then the journal goes. Does nothing to a set that
  // is settled.
  std::optional<Fault> roll_back();

 private:
  struct Member {
    Member(Target t, std::int64_t at) : target(std::move(t)), start(at) {}
    Target target;
    std::int64_t start;
    std::optional<Replacement> replacement;
  };
  enum class State { gathering, pending, kept, rolled_back };

  Member* member(const File& file);
  // Why the journal's last step failed.
  Failure journal_failure() const;
  std::optional<Fault> commit_replacements();
  void put_back_files(bool appended);
  std::optional<Fault> end_journal();

  std::deque<Member> members_;  // a replacement does not move
  AppendJournal journal_;
  State state_ = State::gathering;
};

}  // namespace vlm::dos
