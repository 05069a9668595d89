#pragma once
// The files a conversion run writes - its log, the collected list and the
// script file - kept as one set: the script file and the list take the
// whole conversion or are put back as they were, both together.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion_report.h"
#include "dos/append_journal.h"
#include "dos/files.h"
#include "dos/replacement.h"

namespace vlm {

struct ConversionJob;

// A file the run writes. After its first failed write nothing more goes to it.
struct Output {
  dos::File file;
  std::string path;
  bool failed = false;
  // Its length once opened and locked, where a run that does not finish
  // cuts it back to (-1: not yet known).
  std::int64_t start = -1;
  // There was no such file before the run: one that does not finish
  // removes it again.
  bool created = false;
  // A run that replaces the file appends after the old bytes like any run,
  // and only once it has finished puts what it appended, from `start` on,
  // in place of the whole file.
  std::optional<dos::Replacement> replacement;
  // The last open found it locked by another run.
  bool held_elsewhere = false;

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
  // A log still open goes in place of the older one, as close_log() does.
  ~OutputSet();
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  Output log, list, script;
  std::optional<RunFailure> failure;  // the first one
  bool stop = false;                  // the script file took a write failure
  bool log_finished = false;          // the footer is written: nothing more goes to the log
  // Held from before the first append to the script file or the list until
  // they are as they are to stay, so that a killed run is put back by the
  // next one.
  dos::AppendJournal journal;

  void put(Output& out, std::string_view bytes);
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
  void fail(std::string_view what, const std::string& path);
  void write_failed(Output& out);
  void read_failed(const std::string& path);
  void settle(Output& out);
  void close(Output& out);
  // Records the script file's and the list's lengths in the journal, after
  // repairing one a dead run left there (its lines go to `repairs`); false
  // when it cannot be made, and then nothing may be appended.
  bool begin_journal(std::vector<std::string>& repairs);
  // The run was left by an exception: nothing it appended stays, the log
  // says so (its tail is the caller's to write), and the journal goes.
  void abandon();
  // The list of a run aborted before it converted anything: closed, and
  // removed when the run made it.
  void abandon_list();
  // The files are as they are to stay: the journal goes.
  void end_journal();
  // Removes a file the run made and left empty, while it is still locked.
  void remove_created(Output& out);
  // Ends the run's writing: everything settled, the log's tail written by
  // `write_tail`, and the script file and the list either kept whole (in
  // place of the old files when `replace`) or rolled back; then all closed.
  // `converting`: the script file was open and may have taken entries.
  void finish(bool converting, bool replace, const std::function<void()>& write_tail);

 private:
  // For a run that replaces its outputs: writes what the run appended to
  // `out` into a file beside it, to be renamed over it by commit_replacement.
  void prepare_replacement(Output& out);
  // False when the prepared file could not take the place of the old one.
  bool commit_replacement(Output& out);
  void write_log(std::string_view bytes);
  // Keeps room for the tail past `more` further bytes of the body.
  bool keep_tail_room(std::size_t more);

  std::optional<dos::Replacement> log_file_;  // while the log is open
  std::int64_t log_written_ = 0;
  bool log_full_ = false;  // no room for more of the body

  // Both prepared replacements, recorded in the journal first.
  bool commit_replacements();
  // The script file and the list reach the disk.
  void sync_outputs();
  // Cuts the script file and the list back to their lengths at the start
  // (removing them where the run made them); a replacement prepared for
  // either is dropped.
  void roll_back();
  // Marks the run's failure as not appended, and tells the log while it is
  // open for more.
  void say_not_appended();
  // The one point where the appends are kept or cut back (`cut`); the
  // journal goes after them either way.
  void settle_appends(bool cut);
};

}  // namespace vlm
