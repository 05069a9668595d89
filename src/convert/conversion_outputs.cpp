#include "convert/conversion_outputs.h"

#include "convert/conversion.h"
#include "convert/conversion_log.h"
#include "dos/paths.h"
#include "platform/platform.h"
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

}  // namespace

bool open_locked(Output& out, dos::Mode mode) {
  out.held_elsewhere = false;
  out.refused.reset();
  out.file = dos::open(out.path, mode);
  if (!out.file) {
    out.refused = out.file.open_failure();
    return false;
  }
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

void OutputSet::put_filling(Output& out, std::string_view bytes) {
  if (!out.usable()) return;
  if (!out.block) out.block = std::make_unique<char[]>(block_size);
  // Blocks are filled to the brim, so that each goes out as one whole write.
  while (bytes.size() >= block_size - out.block_used) {
    const std::size_t room = block_size - out.block_used;
    std::memcpy(out.block.get() + out.block_used, bytes.data(), room);
    out.block_used = block_size;
    bytes.remove_prefix(room);
    flush(out);
    if (!out.usable()) return;
  }
  std::memcpy(out.block.get() + out.block_used, bytes.data(), bytes.size());
  out.block_used += bytes.size();
}

void OutputSet::flush(Output& out) {
  if (out.block_used == 0) return;
  const std::string_view bytes(out.block.get(), out.block_used);
  out.block_used = 0;
  if (!out.usable()) return;
  if (const dos::Status written = out.file.write(bytes); !written) write_failed(out, written.failure());
}

OutputSet::~OutputSet() {
  // The appends are cut back: what is still in the blocks never goes out.
  script.block_used = 0;
  list.block_used = 0;
  if (appends_.pending()) {
    settle_appends(false);
    write_tail();
  }
  close_log();
}

bool OutputSet::open_log() {
  // A folder that refuses the new file beside still gets the log in place.
  log_file_.emplace(log.path, true);
  if (!log_file_->is_open()) {
    log.refused = log_file_->failure();
    log_file_.reset();
    return false;
  }
  log.file = std::move(log_file_->file());
  log_written_ = 0;
  if (const dos::Status room = keep_tail_room(0); !room) {
    // The disk is full already: the log takes no body, only its head and
    // tail.
    log_full_ = true;
    fail("could not write file", log.path, room.failure());
    stop = true;
  }
  return true;
}

dos::Status OutputSet::keep_tail_room(std::size_t more) {
  const std::int64_t need = log_written_ + static_cast<std::int64_t>(more) + log_tail_room;
  // Space is taken a step ahead, so a line within it takes none.
  if (need <= log.file.reserved()) return {};
  if (log.file.reserve(need + log_reserve_step)) return {};
  return log.file.reserve(need);
}

void OutputSet::write_log(std::string_view bytes) {
  if (!log.usable()) return;
  if (const dos::Status written = log.file.write(bytes); !written) {
    write_failed(log, written.failure());
    return;
  }
  log_written_ += static_cast<std::int64_t>(bytes.size());
}

void OutputSet::put_log(std::string_view bytes) {
  if (!log.usable() || log_full_) return;
  if (const dos::Status room = keep_tail_room(bytes.size()); !room) {
    log_full_ = true;
    fail("could not write file", log.path, room.failure());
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
  if (whole && log_file_->commit() != dos::Replacement::Commit::done) {
    fail("could not write file", log.path, log_file_->failure());
  }
  log_file_.reset();
}

void OutputSet::fail(std::string_view what, const std::string& path, const std::optional<dos::Failure>& reason) {
  if (!failure) failure = RunFailure{std::string(what), path, false, reason};
}

void OutputSet::write_failed(Output& out, const std::optional<dos::Failure>& why) {
  if (out.failed) return;
  out.failed = true;
  out.block_used = 0;
  fail("could not write file", out.path, why);
  if (&out == &script) stop = true;
  if (&out != &log && !log_finished) {
    put_log_tail(" ERROR could not write file " + out.path + " \r\n");
  }
}

void OutputSet::read_failed(const std::string& path, const std::optional<dos::Failure>& reason) {
  fail("could not read file", path, reason);
  put_log_tail(" ERROR could not read file " + path + " \r\n");
}

void OutputSet::settle(Output& out) {
  flush(out);
  if (!out.usable()) return;
  if (const dos::Status settled = out.file.settle(); !settled) write_failed(out, settled.failure());
}

void OutputSet::close(Output& out) {
  flush(out);
  if (!out.file.is_open()) return;
  const bool written = !out.failed;
  if (const dos::Status closed = out.file.close(); !closed && written) write_failed(out, closed.failure());
}

void OutputSet::take_list() { appends_.add({&list.file, list.path, list.created}); }

bool OutputSet::begin_appends(std::vector<std::string>& repairs) {
  return appends_.begin({&script.file, script.path, script.created}, repairs) == dos::AppendSet::Begin::begun;
}

void OutputSet::write_tail() {
  put_log_tail("\r\n");
  put_log_tail(format_log_line(log_stop_label, format_log_time(platform().local_time())));
  put_log_tail(log_footer);
}

void OutputSet::prepare_appends(bool replace) {
  for (Output* out : {&script, &list}) {
    // The copy beside reads the appended part back from the file.
    flush(*out);
    if (!out->usable()) continue;
    switch (appends_.prepare(out->file, replace)) {
      case dos::AppendSet::Prepare::done:
        break;
      case dos::AppendSet::Prepare::read_failed:
        read_failed(out->path);
        break;
      case dos::AppendSet::Prepare::write_failed:
        // Why, when it was the file itself and not a replacement beside it.
        write_failed(*out, out->file.failed() ? std::optional(out->file.write_failure()) : std::nullopt);
        break;
    }
  }
}

void OutputSet::settle_appends(bool keep) {
  if (appends_.settled()) return;
  const bool began = appends_.pending();
  const std::optional<dos::AppendSet::Fault> fault = keep && began ? appends_.commit() : appends_.roll_back();
  if (fault) fail(fault->what, fault->path, fault->reason);
  if (!began || appends_.kept()) return;
  if (failure) failure->not_appended = true;
  if (!log_finished) put_log_tail(not_appended_line);
}

void OutputSet::finish(bool converting, bool replace) {
  // Everything must have been read and written, the log's tail included,
  // before the run counts as whole; otherwise the script file and the list
  // go back to where they were while they are still open and locked. A
  // failure of the script file or the list is logged above the footer.
  settle(script);
  settle(list);
  settle(log);
  if (converting && !failure) prepare_appends(replace);
  // A run that failed before its tail keeps nothing it appended: the files
  // are cut back before the tail is written, and the log says so above the
  // footer.
  if (failure) settle_appends(false);
  write_tail();
  settle(log);
  log_finished = true;
  // Only the log's tail failed: the log cannot say so any more. The
  // replacements go in last, when nothing else can fail.
  settle_appends(!failure);
  close(script);
  close(list);
  close_log();
}

void OutputSet::abandon() {
  // The log is to be dropped, so nothing more is said in it; what the
  // script file and the list still hold in their blocks is dropped with
  // their appends.
  log_finished = true;
  script.block_used = 0;
  list.block_used = 0;
  settle_appends(false);
  close(script);
  close(list);
  log.file.release_reserve();
  if (log_file_) {
    log_file_->file() = std::move(log.file);
    log_file_->roll_back();
    log_file_.reset();
  }
  log.file = dos::File();
}

}  // namespace vlm
