#pragma once
// What the conversion run tells whoever shows it. The run calls nothing else
// but the file layer; the converter screen is one implementation.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dos/reasons.h"

namespace vlm {

// A working file the run could not open.
enum class OpenFailure {
  log_file,        // <cd>.LOG could not be created
  list_file,       // <cd>.ALL could not be created
  directory_file,  // <cd>.DAT could not be opened
  script_file,     // the script file named in the header could not be created
};

// What the run does after a failed open.
enum class OpenAnswer {
  go_on,      // Continue
  abort,      // Abort: the run ends at once
  no_choice,  // the question was left without a choice; the run goes on
};

enum class SkipReason {
  description_file_missing,  // a directory whose description file does not open
  data_file_missing,         // an entry whose file is not on the CD
  not_a_file_name,           // an entry whose name no DOS file can have
};

// How the options went in a run that decided any of them per description
// file: of the `files` converted, how many had a length column skipped and
// how many had their date stamps cut.
struct OptionTally {
  bool length_decided = false;  // per file; else as the job fixed it for all
  bool dates_decided = false;
  std::size_t files = 0;
  std::size_t length_column = 0;
  std::size_t strip_dates = 0;
};

// The first failure of a run, which it ends with instead of success: `what`
// is "could not write file" and the like, `path` the file.
struct RunFailure {
  std::string what;
  std::string path;
  // The script file and the list were cut back to their lengths before the
  // run: nothing of this conversion was appended.
  bool not_appended = false;
  // Why, when the host said.
  std::optional<dos::Failure> reason;
};

// Every call has a default that does nothing (a failed open is left without
// a choice), so a report overrides only what it shows or keeps.
// An entry written: its fields, and its line of the script file without the
// line end, "<name>  <length>  <description>".
struct EntryEvent {
  std::string_view file_name;
  std::int64_t length = 0;
  std::string_view description;
  std::string_view line;
};

class ConversionReport {
 public:
  virtual ~ConversionReport() = default;

  // Once for each piece read from the directory file or a description file,
  // right after the run has let the host take a key or a termination signal.
  virtual void tick() {}
  // A working file did not open, and why when the host said. The answer
  // decides whether the run goes on; after Abort the run ends without a
  // further call.
  virtual OpenAnswer open_failed(OpenFailure /*what*/, const std::string& /*path*/,
                                 const std::optional<dos::Failure>& /*reason*/) {
    return OpenAnswer::no_choice;
  }
  // Said just before open_failed() when the file is there but another run
  // holds it locked, so that a host can tell that from a file that cannot
  // be created. The screens show both alike, as DOS would.
  virtual void held_elsewhere(const std::string& /*path*/) {}
  // The script file named by the header of the directory file, before it is
  // opened: `path` in the script directory, `name` as the header gives it.
  virtual void script_file(const std::string& /*path*/, const std::string& /*name*/) {}
  // The script file opened; the directories follow.
  virtual void script_opened() {}
  // A directory whose description file opened: its header tag
  // "(TR_CDDIR)  <number>" and its path on the CD.
  virtual void directory(const std::string& /*tag*/, const std::string& /*path*/) {}
  virtual void entry(const EntryEvent& /*entry*/) {}
  // Something left out: the description file path of a directory or the file
  // name of an entry, and why it could not be used (missing, or there but
  // unreadable).
  virtual void skipped(SkipReason /*why*/, const std::string& /*what*/, const dos::Failure& /*failure*/) {}
  // Once, before finished(), in a run that decided an option per
  // description file.
  virtual void options_decided(const OptionTally&) {}
  // The end of a run that was not aborted, with its first failure if any.
  virtual void finished(const std::optional<RunFailure>& /*failure*/) {}
  // Files an earlier run left when it was killed were put back; one line
  // saying what was done.
  virtual void repaired(const std::string& /*line*/) {}
};

// Passes every call on to the report it wraps; a report that adds to
// another overrides what it adds to and calls on.
class ForwardingConversionReport : public ConversionReport {
 public:
  explicit ForwardingConversionReport(ConversionReport& inner) : inner_(inner) {}
  void tick() override { inner_.tick(); }
  OpenAnswer open_failed(OpenFailure what, const std::string& path,
                         const std::optional<dos::Failure>& reason) override {
    return inner_.open_failed(what, path, reason);
  }
  void held_elsewhere(const std::string& path) override { inner_.held_elsewhere(path); }
  void script_file(const std::string& path, const std::string& name) override { inner_.script_file(path, name); }
  void script_opened() override { inner_.script_opened(); }
  void directory(const std::string& tag, const std::string& path) override { inner_.directory(tag, path); }
  void entry(const EntryEvent& entry) override { inner_.entry(entry); }
  void skipped(SkipReason why, const std::string& what, const dos::Failure& failure) override {
    inner_.skipped(why, what, failure);
  }
  void options_decided(const OptionTally& tally) override { inner_.options_decided(tally); }
  void finished(const std::optional<RunFailure>& failure) override { inner_.finished(failure); }
  void repaired(const std::string& line) override { inner_.repaired(line); }

 protected:
  ConversionReport& inner_;
};

}  // namespace vlm
