#pragma once
// The files a conversion run writes - its log, the collected list and the
// script file - kept as one set: the script file and the list take the
// whole conversion or are put back as they were, both together.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion_report.h"
#include "dos/append_set.h"
#include "dos/files.h"
#include "dos/replacement.h"

namespace vlm {

struct ConversionJob;

// A file the run writes. After its first failed write nothing more goes to it.
struct Output {
  dos::File file;
  std::string path;
  bool failed = false;
  // There was no such file before the run: one that does not finish
  // removes it again.
  bool created = false;
  // The last open found it locked by another run.
  bool held_elsewhere = false;
  // Why the host refused the last open, when it did.
  std::optional<dos::Failure> refused;
  // The script file's and the list's lines not yet handed to the file:
  // they go a block at a time, not a stdio call per line.
  std::unique_ptr<char[]> block;
  std::size_t block_used = 0;

  bool usable() const { return file.is_open() && !failed; }
};

// Opens a file the run writes and locks it without waiting. A file another
// run holds is given up untouched, as if it could not be created.
bool open_locked(Output& out, dos::Mode mode);
// open_locked for a file the run appends to, telling whether it made it.
bool open_for_append(Output& out);

// Whether an open file is, by whatever name, the job's directory file, its
// rewrite or a settings file, or one of `also`; unknown counts as yes.
bool is_own_file(const ConversionJob& job, const dos::File& file, const std::vector<std::string>& also);

class OutputSet {
 public:
  OutputSet() = default;
  // Left by an exception (a termination signal) while converting: nothing
  // appended stays and the log's tail says so. A log still open goes in
  // place of the older one, as close_log() does.
  ~OutputSet();
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  Output log, list, script;
  std::optional<RunFailure> failure;  // the first one
  bool stop = false;                  // the script file took a write failure
  bool log_finished = false;          // the footer is written: nothing more goes to the log

  // A line of the script file or the list, collected into the output's
  // block; a full block goes to the file (and may fail there).
  void put(Output& out, std::string_view bytes) {
    // The common case, a line that fits, is kept inline.
    if (out.block && bytes.size() < block_size - out.block_used && out.usable()) {
      std::memcpy(out.block.get() + out.block_used, bytes.data(), bytes.size());
      out.block_used += bytes.size();
      return;
    }
    put_filling(out, bytes);
  }
  // The log is written beside the older one, which it replaces once it is
  // whole (close_log), and space for its tail is taken ahead all along, so
  // that a full disk still lets it end saying what happened. False when it
  // cannot be created.
  bool open_log();
  // A line of the log's body, while room for the tail is left; once there
  // is none the run fails and stops.
  void put_log(std::string_view bytes);
  // A line of the log's tail (the run's end, its failures), into the room
  // kept for it.
  void put_log_tail(std::string_view bytes);
  // The log takes the older one's place, unless it failed: then the older
  // log stays.
  void close_log();
  void fail(std::string_view what, const std::string& path, const std::optional<dos::Failure>& reason = std::nullopt);
  void write_failed(Output& out, const std::optional<dos::Failure>& why);
  void read_failed(const std::string& path, const std::optional<dos::Failure>& reason = std::nullopt);
  void settle(Output& out);
  void close(Output& out);
  // The list, open, joins the appends: a run that appends nothing removes
  // it again where it made it.
  void take_list();
  // Begins the appends to the script file and the list (their journal on
  // the disk), after repairing what a dead run left there (its lines go to
  // `repairs`); false when it cannot be made, and then nothing may be
  // appended (a script file the run made is gone again).
  bool begin_appends(std::vector<std::string>& repairs);
  // Where the journal is, or would have been.
  const std::string& journal_path() const { return appends_.journal_path(); }
  // Ends the run's writing: everything settled, the log's tail written, and
  // the script file and the list either kept whole (in place of the old
  // files when `replace`) or rolled back; then all closed. `converting`:
  // the appends were begun.
  void finish(bool converting, bool replace);
  // Ends the run as if it had never begun: the appends rolled back and the
  // new log dropped, so the older one stays.
  void abandon();

 private:
  // The script file's and the list's lines go to the file this many bytes
  // at a time.
  static constexpr std::size_t block_size = 64 * 1024;

  // put() of a line that fills the block, or of the first.
  void put_filling(Output& out, std::string_view bytes);
  // Hands the collected block of the script file or the list to the file.
  void flush(Output& out);
  void write_log(std::string_view bytes);
  // Keeps room for the tail past `more` further bytes of the body.
  dos::Status keep_tail_room(std::size_t more);
  // The stop line and the footer.
  void write_tail();
  // The appends that are to stay, ready for the commit: on the disk, or
  // written beside their files when they replace them (`replace`).
  void prepare_appends(bool replace);
  // The one point where the appends are kept (`keep`) or cut back, and a
  // list made for a run that appended nothing removed; a run that keeps
  // none of its appends says so in its log while the log takes more.
  void settle_appends(bool keep);

  std::optional<dos::Replacement> log_file_;  // while the log is open
  std::int64_t log_written_ = 0;
  bool log_full_ = false;  // no room for more of the body
  // Holds the list from its open and the script file from before the first
  // append until they are as they are to stay; declared after them, so
  // that it goes first (a run aborted before it converted anything rolls
  // back by it).
  dos::AppendSet appends_;
};

}  // namespace vlm
