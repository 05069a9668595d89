#include "convert/conversion_outputs.h"

#include "convert/conversion.h"
#include "dos/paths.h"
#include "scan/directory_file.h"

namespace vlm {

namespace {

constexpr std::string_view not_appended_line = "ERROR conversion not appended\r\n";

// What the log's head and tail may take: the labelled lines with their
// paths, a few failure lines, the "not appended" line, the stop line and
// the footer.
constexpr std::int64_t log_tail_room = 4096;
// Space for the log is taken this far ahead at a time.
constexpr std::int64_t log_reserve_step = 64 * 1024;

// Copies the bytes of `from` from `offset` to its end onto `to`, a block at
// a time.
enum class CopyEnd { done, read_failed, write_failed };
CopyEnd copy_from(dos::File& from, std::int64_t offset, dos::File& to) {
  std::string block(64 * 1024, '\0');
  for (;;) {
    const std::size_t got = from.read_at(offset, block.data(), block.size());
    if (from.failed()) return CopyEnd::read_failed;
    if (got == 0) return CopyEnd::done;
    if (!to.write(std::string_view(block.data(), got))) return CopyEnd::write_failed;
    offset += static_cast<std::int64_t>(got);
  }
}

}  // namespace

bool open_locked(Output& out, dos::Mode mode) {
  out.held_elsewhere = false;
  out.file = dos::open(out.path, mode);
  if (!out.file) return false;
  if (out.file.try_lock()) return true;
  out.held_elsewhere = true;
  out.file = dos::File();
  return false;
}

bool open_for_append(Output& out) {
  out.created = !dos::file_identity(out.path);
  return open_locked(out, dos::Mode::append);
}

bool is_own_file(const ConversionJob& job, const dos::File& file, const std::vector<std::string>& also) {
  const std::optional<dos::HostFileId> self = file.identity();
  if (!self) return true;
  std::vector<std::string> own = {working_file_path(job.home_dir, job.cd, WorkingFile::directory),
                                  working_file_path(job.home_dir, job.cd, WorkingFile::rewrite)};
  own.insert(own.end(), job.settings_files.begin(), job.settings_files.end());
  own.insert(own.end(), also.begin(), also.end());
  for (const std::string& path : own) {
    if (dos::file_identity(path) == self) return true;
  }
  return false;
}

void OutputSet::put(Output& out, std::string_view bytes) {
  if (!out.usable()) return;
  if (!out.file.write(bytes)) write_failed(out);
}

OutputSet::~OutputSet() { close_log(); }

bool OutputSet::open_log() {
  // A folder that refuses the new file beside still gets the log in place.
  log_file_.emplace(log.path, true);
  if (!log_file_->is_open()) {
    log_file_.reset();
    return false;
  }
  log.file = std::move(log_file_->file());
  log_written_ = 0;
  if (!keep_tail_room(0)) {
    // The disk is full already: the log takes no body, only its head and
    // tail.
    log_full_ = true;
    fail("could not write file", log.path);
    stop = true;
  }
  return true;
}

bool OutputSet::keep_tail_room(std::size_t more) {
  const std::int64_t need = log_written_ + static_cast<std::int64_t>(more) + log_tail_room;
  // Space is taken a step ahead, so a line within it takes none.
  if (need <= log.file.reserved()) return true;
  return log.file.reserve(need + log_reserve_step) || log.file.reserve(need);
}

void OutputSet::write_log(std::string_view bytes) {
  if (!log.usable()) return;
  if (!log.file.write(bytes)) {
    write_failed(log);
    return;
  }
  log_written_ += static_cast<std::int64_t>(bytes.size());
}

void OutputSet::put_log(std::string_view bytes) {
  if (!log.usable() || log_full_) return;
  if (!keep_tail_room(bytes.size())) {
    log_full_ = true;
    fail("could not write file", log.path);
    stop = true;
    put_log_tail(" ERROR could not write file " + log.path + " \r\n");
    return;
  }
  write_log(bytes);
}

void OutputSet::put_log_tail(std::string_view bytes) { write_log(bytes); }

void OutputSet::close_log() {
  if (!log_file_) {
    log.file.close();
    return;
  }
  const bool whole = log.usable() && log.file.settle();
  log.file.release_reserve();
  log_file_->file() = std::move(log.file);
  // A log that is not committed is rolled back as it goes: the older one
  // stays.
  if (whole && log_file_->commit() != dos::Replacement::Commit::done) fail("could not write file", log.path);
  log_file_.reset();
}

void OutputSet::fail(std::string_view what, const std::string& path) {
  if (!failure) failure = RunFailure{std::string(what), path};
}

void OutputSet::write_failed(Output& out) {
  if (out.failed) return;
  out.failed = true;
  fail("could not write file", out.path);
  if (&out == &script) stop = true;
  if (&out != &log && !log_finished) {
    put_log_tail(" ERROR could not write file " + out.path + " \r\n");
  }
}

void OutputSet::read_failed(const std::string& path) {
  fail("could not read file", path);
  put_log_tail(" ERROR could not read file " + path + " \r\n");
}

void OutputSet::settle(Output& out) {
  if (out.usable() && !out.file.settle()) write_failed(out);
}

void OutputSet::close(Output& out) {
  if (!out.file.is_open()) return;
  const bool written = !out.failed;
  if (!out.file.close() && written) write_failed(out);
}

bool OutputSet::begin_journal(std::vector<std::string>& repairs) {
  std::vector<dos::AppendJournal::Tracked> files = {{&script.file, script.created}};
  if (list.file.is_open()) files.push_back({&list.file, list.created});
  if (journal.begin(script.path, files, repairs) != dos::AppendJournal::Begin::begun) return false;
  // A repair may have cut either file back.
  script.start = script.file.length();
  if (list.file.is_open()) list.start = list.file.length();
  return script.start >= 0 && (!list.file.is_open() || list.start >= 0);
}

void OutputSet::remove_created(Output& out) {
  if (!out.created || !out.file.is_open() || out.start != 0) return;
  // Removed while still locked, so no other run appended to it meanwhile.
  if (dos::remove(out.path)) out.created = false;
}

void OutputSet::roll_back() {
  for (Output* out : {&script, &list}) {
    if (out->file.is_open() && out->start >= 0) {
      out->file.truncate(out->start);
      remove_created(*out);
      out->file.sync();
    }
    out->replacement.reset();
  }
  if (failure) failure->not_appended = true;
}

void OutputSet::say_not_appended() {
  if (failure) failure->not_appended = true;
  if (!log_finished) put_log_tail(not_appended_line);
}

void OutputSet::settle_appends(bool cut) {
  if (cut) roll_back();
  end_journal();
}

void OutputSet::abandon() {
  say_not_appended();
  settle_appends(true);
}

void OutputSet::abandon_list() {
  remove_created(list);
  list.file.close();
}

void OutputSet::sync_outputs() {
  for (Output* out : {&script, &list}) {
    if (out->usable() && !out->file.sync()) write_failed(*out);
  }
}

void OutputSet::end_journal() {
  if (journal.is_open() && !journal.end()) fail("could not remove file", journal.path());
}

void OutputSet::prepare_replacement(Output& out) {
  if (!out.usable()) return;
  dos::Replacement& next = out.replacement.emplace(out.path, false);
  if (!next.is_open()) {
    write_failed(out);
    return;
  }
  switch (copy_from(out.file, out.start, next.file())) {
    case CopyEnd::read_failed:
      read_failed(out.path);
      return;
    case CopyEnd::write_failed:
      write_failed(out);
      return;
    case CopyEnd::done:
      break;
  }
  if (!next.file().sync()) write_failed(out);
}

bool OutputSet::commit_replacement(Output& out) {
  if (!out.replacement) return true;
  const bool done = out.replacement->commit() == dos::Replacement::Commit::done;
  out.replacement.reset();
  if (!done) fail("could not write file", out.path);
  return done;
}

bool OutputSet::commit_replacements() {
  std::vector<std::pair<std::string, std::string>> renames;
  for (Output* out : {&script, &list}) {
    if (!out->replacement) continue;
    const std::optional<std::string> temp = dos::resolve(out->replacement->temp_path());
    const std::optional<std::string> target = dos::resolve(out->replacement->target_path());
    if (!temp || !target) return false;
    renames.emplace_back(*temp, *target);
  }
  if (!renames.empty() && !journal.record_replacements(renames)) {
    fail("could not write file", journal.path());
    return false;
  }
  return commit_replacement(script) && commit_replacement(list);
}

void OutputSet::finish(bool converting, bool replace, const std::function<void()>& write_tail) {
  // Everything must have been read and written, the log's tail included,
  // before the run counts as whole; otherwise the script file and the list
  // go back to where they were while they are still open and locked. A
  // failure of the script file or the list is logged above the footer.
  settle(script);
  settle(list);
  settle(log);
  if (converting && !failure && !replace) sync_outputs();
  if (converting && !failure && replace) {
    prepare_replacement(script);
    prepare_replacement(list);
  }
  // A run that failed before its tail keeps nothing it appended, and the
  // log says so above the footer.
  bool cut = converting && failure;
  if (cut) {
    say_not_appended();
    converting = false;
  }
  write_tail();
  settle(log);
  log_finished = true;
  // Only the log's tail failed: the log cannot say so any more. The
  // replacements go in last, when nothing else can fail; one that cannot
  // leaves the old file (the other, already in place, stays whole).
  if (converting && (failure || !commit_replacements())) cut = true;
  if (!cut) {
    // The files are as they are to stay, on the disk: the journal can go. A
    // journal that stays would have the next run cut the appends back, so
    // they are cut back now and the run fails (replacements already in place
    // are the journal's to keep).
    const bool appended = journal.is_open() && converting && !failure && !replace;
    end_journal();
    cut = appended && failure;
  }
  // Nothing was appended: a list made for the run goes again.
  if (!converting && failure) remove_created(list);
  settle_appends(cut);
  close(script);
  close(list);
  close_log();
}

}  // namespace vlm
