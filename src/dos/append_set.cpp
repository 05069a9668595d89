#include "dos/append_set.h"

#include <algorithm>
#include <utility>

#include "dos/internal/failure.h"
#include "dos/paths.h"

namespace vlm::dos {

namespace {

constexpr std::string_view write_fault = "could not write file";

// Copies the bytes of `from` from `offset` to its end onto `to`, a block at
// a time.
AppendSet::Prepare copy_from(File& from, std::int64_t offset, File& to) {
  std::string block(64 * 1024, '\0');
  for (;;) {
    const std::size_t got = from.read_at(offset, block.data(), block.size());
    if (from.failed()) return AppendSet::Prepare::read_failed;
    if (got == 0) return AppendSet::Prepare::done;
    if (!to.write(std::string_view(block.data(), got))) return AppendSet::Prepare::write_failed;
    offset += static_cast<std::int64_t>(got);
  }
}

// Removes a file the run made, while it is still locked, so that no other
// run appended to it meanwhile, and only while the name still leads to it.
void remove_if_made(const AppendSet::Target& t, std::int64_t start) {
  if (!t.created || start != 0 || !t.file->is_open()) return;
  if (file_identity(t.dos_path) == t.file->identity()) remove(t.dos_path);
}

}  // namespace

AppendSet::~AppendSet() { roll_back(); }

void AppendSet::add(const Target& file) {
  if (state_ == State::gathering) members_.emplace_back(file, file.file->length());
}

AppendSet::Begin AppendSet::begin(const Target& leading, std::vector<std::string>& repairs) {
  if (state_ != State::gathering) return Begin::failed;
  std::vector<AppendJournal::Tracked> tracked = {{leading.file, leading.created}};
  for (const Member& m : members_) tracked.push_back({m.target.file, m.target.created});
  Begin began = journal_.begin(leading.dos_path, tracked, repairs);
  if (began == Begin::begun) {
    // Taken after the journal's repair, which may have cut a file back.
    std::vector<std::int64_t> starts;
    for (const AppendJournal::Tracked& t : tracked) starts.push_back(t.file->length());
    if (std::find_if(starts.begin(), starts.end(), [](std::int64_t at) { return at < 0; }) == starts.end()) {
      members_.emplace_front(leading, starts[0]);
      for (std::size_t i = 1; i < starts.size(); ++i) members_[i].start = starts[i];
      state_ = State::pending;
      return began;
    }
    journal_.end();
    began = Begin::failed;
  }
  remove_if_made(leading, leading.file->length());
  return began;
}

Failure AppendSet::journal_failure() const {
  const int err = journal_.error();
  return Failure{detail::code_of_errno(err), err};
}

AppendSet::Member* AppendSet::member(const File& file) {
  for (Member& m : members_) {
    if (m.target.file == &file) return &m;
  }
  return nullptr;
}

std::int64_t AppendSet::start(const File& file) const {
  for (const Member& m : members_) {
    if (m.target.file == &file) return m.start;
  }
  return -1;
}

AppendSet::Prepare AppendSet::prepare(File& file, bool replace) {
  Member* m = member(file);
  if (m == nullptr || !pending()) return Prepare::done;
  if (!replace) return file.sync() ? Prepare::done : Prepare::write_failed;
  Replacement& next = m->replacement.emplace(m->target.dos_path, false);
  if (!next.is_open()) return Prepare::write_failed;
  const Prepare copied = copy_from(file, m->start, next.file());
  if (copied != Prepare::done) return copied;
  return next.file().sync() ? Prepare::done : Prepare::write_failed;
}

std::optional<AppendSet::Fault> AppendSet::commit_replacements() {
  std::vector<std::pair<std::string, std::string>> renames;
  for (const Member& m : members_) {
    if (!m.replacement) continue;
    const std::optional<std::string> temp = resolve(m.replacement->temp_path());
    const std::optional<std::string> target = resolve(m.replacement->target_path());
    if (!temp || !target) return Fault{write_fault, m.target.dos_path, std::nullopt};
    renames.emplace_back(*temp, *target);
  }
  if (renames.empty()) return std::nullopt;
  if (!journal_.record_replacements(renames)) return Fault{write_fault, journal_.path(), journal_failure()};
  // Each in turn: one that cannot go in leaves its old file, and one
  // already in place stays whole.
  for (Member& m : members_) {
    if (!m.replacement) continue;
    const bool done = m.replacement->commit() == Replacement::Commit::done;
    const Failure why = m.replacement->failure();
    m.replacement.reset();
    if (!done) return Fault{write_fault, m.target.dos_path, why};
  }
  return std::nullopt;
}

std::optional<AppendSet::Fault> AppendSet::commit() {
  if (!pending()) return std::nullopt;
  bool replacing = false;
  for (const Member& m : members_) replacing = replacing || m.replacement;
  if (std::optional<Fault> fault = commit_replacements()) {
    roll_back();
    return fault;
  }
  // The files are as they are to stay, on the disk: the journal can go. One
  // that stays would have the next run cut plain appends back, so they are
  // cut back now (replacements in place are the journal's to keep).
  std::optional<Fault> fault = end_journal();
  if (fault && !replacing) {
    roll_back();
    return fault;
  }
  state_ = State::kept;
  return fault;
}

void AppendSet::put_back_files(bool appended) {
  for (Member& m : members_) {
    File& file = *m.target.file;
    if (file.is_open() && m.start >= 0) {
      if (appended) file.truncate(m.start);
      remove_if_made(m.target, m.start);
      if (appended) file.sync();
    }
    m.replacement.reset();
  }
}

std::optional<AppendSet::Fault> AppendSet::end_journal() {
  if (journal_.is_open() && !journal_.end()) return Fault{"could not remove file", journal_.path(), journal_failure()};
  return std::nullopt;
}

std::optional<AppendSet::Fault> AppendSet::roll_back() {
  if (settled()) return std::nullopt;
  put_back_files(pending());
  state_ = State::rolled_back;
  return end_journal();
}

}  // namespace vlm::dos
