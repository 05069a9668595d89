#pragma once
// The directory scan: walks the CD from its drive and writes the directory
// file <cd>.DAT, telling a report what it lists and leaves out. The scanner
// screen is one face of it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dos/directory.h"
#include "dos/files.h"
#include "scan/directory_file.h"
#include "settings/job_outcome.h"

namespace vlm {

// Longest path the walk builds.
constexpr std::size_t path_capacity = 250;

// `dir`, a backslash unless `dir` ends with one or `name` begins with one,
// then `name`; nothing when the result would be longer than path_capacity.
// Unlike join_dos_path it never doubles a backslash: a drive given as "D:\"
// lists the same paths as "D:".
std::optional<std::string> join_path(std::string_view dir, std::string_view name);

enum class ScanSkip {
  path_too_long,  // its path, description-file path or line passes the limits
  loop,           // a link back to a directory the walk is inside
  link_out,       // a link that leads out of the drive: not there for the walk
  unreadable,     // a directory the walk cannot read (permissions, a device error)
  // A directory whose description file is there but cannot be read: it is
  // not listed, but the walk goes on below it.
  description_unreadable,
  // The directory that would take a number past the counter's last; it and
  // every directory after it are left out, and the walk ends there.
  counter_full,
};
// How the panel and the command line name a skip: "loop", "path too long", ...
std::string_view skip_reason(ScanSkip why);

enum class ScanFailure {
  no_cd_name,        // no CD named: there is no file name
  drive_unreadable,  // the drive cannot be searched at all; the old file stays
  not_opened,        // the directory file could not be opened
  not_written,       // it did not reach the disk whole; the old file stays
};

// Every call has a default that does nothing, so a report overrides only
// what it shows or keeps.
class ScanReport {
 public:
  virtual ~ScanReport() = default;
  // Once for every entry a directory search returns, right after the walk
  // has let the host take a key or a termination signal.
  virtual void tick() {}
  // A directory line written, without its line end.
  virtual void listed(const std::string& /*line*/) {}
  // A directory left out with everything below it (but see
  // ScanSkip::description_unreadable); `path` below the drive. `failure`
  // says why a directory or description file could not be read.
  virtual void skipped(ScanSkip /*why*/, const std::string& /*path*/, const dos::Failure& /*failure*/) {}
  // Whether unopenable() is wanted; finding those takes a look at every name
  // of every directory, so only a report that keeps them asks.
  virtual bool wants_unopenable() const { return false; }
  // A subdirectory no DOS program could open by its name (not 8.3, a device
  // name), so the walk never sees it: `path` below the drive, its last
  // component as the drive names it. Not a skip of the scan's own.
  virtual void unopenable(const std::string& /*path*/) {}
  // The directory file is open and the walk begins.
  virtual void started() {}
  // The scan ended early; `path` is the drive or the directory file, and
  // `failure` why the directory file could not be opened or written.
  virtual void failed(ScanFailure /*why*/, const std::string& /*path*/, const dos::Failure& /*failure*/) {}
  // The directory file is written whole.
  virtual void finished() {}
};

// Passes every call on to the report it wraps; a report that adds to
// another overrides what it adds to and calls on.
class ForwardingScanReport : public ScanReport {
 public:
  explicit ForwardingScanReport(ScanReport& inner) : inner_(inner) {}
  void tick() override { inner_.tick(); }
  void listed(const std::string& line) override { inner_.listed(line); }
  void skipped(ScanSkip why, const std::string& path, const dos::Failure& failure) override {
    inner_.skipped(why, path, failure);
  }
  bool wants_unopenable() const override { return inner_.wants_unopenable(); }
  void unopenable(const std::string& path) override { inner_.unopenable(path); }
  void started() override { inner_.started(); }
  void failed(ScanFailure why, const std::string& path, const dos::Failure& failure) override {
    inner_.failed(why, path, failure);
  }
  void finished() override { inner_.finished(); }

 protected:
  ScanReport& inner_;
};

// Looks at every directory the walk enters below the drive root, and may
// have one listed that holds no description file.
class ScanVisitor {
 public:
  virtual ~ScanVisitor() = default;
  // `dir` is held open, `path` its DOS path; `described` tells whether it
  // holds the description file; `number` is the number its line gets if it
  // is listed. Returns true to have it listed though it holds none. It is
  // listed, with `number`, exactly when `described` or the result is true.
  virtual bool visit(dos::Directory& dir, const std::string& path, bool described, int number) = 0;
  // Once the counter has no number left: whether `dir`, which holds no
  // description file, would have been listed, so that the walk names it as
  // the first directory past the counter instead of passing it over.
  virtual bool would_list(dos::Directory& /*dir*/, const std::string& /*path*/) { return false; }
  // How much longer a directory line may grow after the scan (a field the
  // visitor's work adds): a line that would then pass the converter's limit
  // is left out as too long from the start.
  virtual std::size_t line_growth() const { return 0; }
  // Whether listed_directory() looks files up in the directories it is
  // given: their names are then kept from the walk's own listing.
  virtual bool keeps_names() const { return false; }
  // Whether the visitor reads the description file of every directory
  // listed: the walk then opens it to judge whether it is there and
  // readable, where it would only look at it, and hands it to
  // listed_directory(), so that it is opened once.
  virtual bool takes_description() const { return false; }
  // A directory just written to the directory file as `line` (without its
  // line end), still held open; the walk goes below it afterwards.
  // `description`, when takes_description(), is its description file as the
  // walk's open of it by its plain name left it: open, or not (its
  // open_failure()) where a look found it there all the same; nothing where
  // the walk only looked (a name that is a path, or not taken).
  virtual void listed_directory(dos::Directory& /*dir*/, const std::string& /*line*/,
                                dos::File* /*description*/) {}
};

struct ScanJob {
  std::string cd;
  std::string script_name;  // the header's script file; empty: "<cd>.BBS"
  std::string cdrom_drive;
  std::string descr_name;
  std::string home;  // where <cd>.DAT is written
  ScanVisitor* visitor = nullptr;
};

// A job on `cd` with the drive, description file and home of the settings.
ScanJob scan_job(std::string_view cd, std::string_view script_name);

// The header line the job's directory file begins with, without line end.
std::string scan_header(const ScanJob& job);

JobOutcome scan_cd(const ScanJob& job, ScanReport& report);

// Walks the tree below `dir` and writes a directory line into `out` for every
// directory below it that holds the description file `descr_name`;
// `dir_number` is the number of the next line, shared by the whole walk;
// no line takes a number past last_dir_number. True when a directory was
// left out. `visitor`, when given, sees every directory as scan_cd's does.
bool walk_directory(std::string_view dir, std::string_view descr_name, dos::File& out,
                    int& dir_number, ScanReport& report, ScanVisitor* visitor = nullptr);

}  // namespace vlm
