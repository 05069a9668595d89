#include "dos/append_set.h"

#include <utility>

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

}  // namespace

AppendSet::~AppendSet() { roll_back(); }

AppendSet::Begin AppendSet::begin(std::string_view beside_dos_path, const std::vector<Target>& files,
                                  std::vector<std::string>& repairs) {
  std::vector<AppendJournal::Tracked> tracked;
  for (const Target& t : files) tracked.push_back({t.file, t.created});
  const Begin began = journal_.begin(beside_dos_path, tracked, repairs);
  if (began != Begin::begun) return began;
  members_.clear();
  for (const Target& t : files) {
    // Taken after the journal's repair, which may have cut the file back.
    const std::int64_t start = t.file->length();
    if (start < 0) {
      members_.clear();
      journal_.end();
      return Begin::failed;
    }
    members_.emplace_back(t, start);
  }
  state_ = State::pending;
  return Begin::begun;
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
    if (!temp || !target) return Fault{write_fault, m.target.dos_path};
    renames.emplace_back(*temp, *target);
  }
  if (renames.empty()) return std::nullopt;
  if (!journal_.record_replacements(renames)) return Fault{write_fault, journal_.path()};
  // Each in turn: one that cannot go in leaves its old file, and one
  // already in place stays whole.
  for (Member& m : members_) {
    if (!m.replacement) continue;
    const bool done = m.replacement->commit() == Replacement::Commit::done;
    m.replacement.reset();
    if (!done) return Fault{write_fault, m.target.dos_path};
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

void AppendSet::put_back_files() {
  for (Member& m : members_) {
    File& file = *m.target.file;
    if (file.is_open() && m.start >= 0) {
      file.truncate(m.start);
      // Removed while still locked, so no other run appended to it
      // meanwhile, and only while the name still leads to it.
      if (m.target.created && m.start == 0 && file_identity(m.target.dos_path) == file.identity()) {
        remove(m.target.dos_path);
      }
      file.sync();
    }
    m.replacement.reset();
  }
}

std::optional<AppendSet::Fault> AppendSet::end_journal() {
  if (journal_.is_open() && !journal_.end()) return Fault{"could not remove file", journal_.path()};
  return std::nullopt;
}

std::optional<AppendSet::Fault> AppendSet::roll_back() {
  if (!pending()) return std::nullopt;
  put_back_files();
  state_ = State::rolled_back;
  return end_journal();
}

}  // namespace vlm::dos
