#pragma once
// The command line's face of the three job engines: counts for the progress
// and the summary, notes for what failed or was left out, and the policy
// that answers the question after a failed open.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion_report.h"
#include "diz/diz_report.h"
#include "scan/alternate_rewrite.h"
#include "scan/directory_scan.h"
#include "shell/command/command_progress.h"

namespace vlm::cli {

// Line ends in a file, read through the file layer; nothing when it does
// not open.
std::optional<long long> count_file_lines(const std::string& dos_path);

// A path for a note: a DOS path as it is, a host path (a setting naming a
// host folder, joined to a file name) with the host's separators only.
std::string shown_path(std::string_view path);
// " (no space left on device)": why, for the end of a note.
std::string because(const dos::Failure& failure);

// Why the CD-ROM drive ("D:") cannot be used, in the one wording of
// reasons, for the summary's outcome.
std::string unusable_drive_reason(const std::string& drive);
// The note saying so: the drive, where it leads on the host, and the reason.
std::string unusable_drive_note(const std::string& drive, const std::string& reason);

class CommandScanReport : public ScanReport {
 public:
  // `unusable` gets why the drive could not be searched, when it could not;
  // `drive` ("D:") names the directories of the notes.
  CommandScanReport(Progress& progress, std::string& unusable, std::string drive)
      : progress_(progress), unusable_(unusable), drive_(std::move(drive)) {}
  void tick() override;
  void listed(const std::string& line) override;
  void skipped(ScanSkip why, const std::string& path, const dos::Failure& failure) override;
  void started() override {}
  void failed(ScanFailure why, const std::string& path, const dos::Failure& failure) override;
  // Looked for only when the notes are shown.
  bool wants_unopenable() const override { return !progress_.quiet(); }
  void unopenable(const std::string& path) override;
  void finished() override;
  // Directories listed so far.
  int listed_count() const { return listed_; }
  // The conversion that takes each directory as it is listed counts the
  // directories instead.
  void leave_count_to_conversion() { counts_listed_ = false; }

 private:
  Progress& progress_;
  std::string& unusable_;
  std::string drive_;
  int listed_ = 0;
  bool counts_listed_ = true;
  // Directories no DOS program can open by their names: how many, the first few.
  std::size_t hidden_ = 0;
  std::vector<std::string> hidden_shown_;
};

class CommandRewriteReport : public RewriteReport {
 public:
  explicit CommandRewriteReport(Progress& progress) : progress_(progress) {}
  void written(const std::string& line) override;
  void failed(const RewriteFailure& failure) override;
  // The script file the rewritten header names.
  const std::string& script_name() const { return script_name_; }

 private:
  Progress& progress_;
  bool header_seen_ = false;
  std::string script_name_;
};

// Archives whose description could not be had are named one by one;
// those of formats without a reader are counted and said once at the end.
class CommandDizReport : public diz::DizReport {
 public:
  explicit CommandDizReport(Progress& progress) : progress_(progress) {}
  void archive_failed(const std::string& dos_path, diz::DizOutcome why) override;
  void no_reader(const std::string& dos_path, diz::ArchiveKind kind) override;
  void file_failed(const std::string& dos_path, FileStep step, const std::optional<dos::Failure>& reason) override;
  // Says how many archives had no reader, when any.
  void finish();

 private:
  Progress& progress_;
  std::size_t no_reader_ = 0;
};

class CommandConversionReport : public ConversionReport {
 public:
  // `script_path` gets the script file's DOS path once the directory file
  // named it, so it is known even when a signal ends the run.
  CommandConversionReport(Progress& progress, bool continue_on_failed_open, std::string& script_path)
      : progress_(progress), continue_(continue_on_failed_open), script_path_(script_path) {}
  void tick() override;
  OpenAnswer open_failed(OpenFailure what, const std::string& path,
                         const std::optional<dos::Failure>& reason) override;
  void held_elsewhere(const std::string& path) override { held_path_ = path; }
  void script_file(const std::string& path, const std::string& name) override;
  void script_opened() override {}
  void directory(const std::string& tag, const std::string& path) override;
  void entry(const EntryEvent& entry) override;
  void skipped(SkipReason why, const std::string& what, const dos::Failure& failure) override;
  void options_decided(const OptionTally& tally) override;
  void finished(const std::optional<RunFailure>& failure) override;
  void repaired(const std::string& line) override;

  // A failed open counts as a failure even when the run went on past it.
  bool open_failed_once() const { return open_failed_; }

 private:
  // A file not found by its listed name: counted when the disc gives it
  // under another name only.
  void note_behind(const std::string& missing);

  Progress& progress_;
  bool continue_;
  bool open_failed_ = false;
  std::string& script_path_;
  std::string directory_;  // the one converted now, as a DOS path
  // Listed files the disc has only under other names: how many, and the
  // first few as "PATH is NAME".
  std::size_t behind_ = 0;
  std::vector<std::string> behind_shown_;
  std::string path_;  // of the file missing last, its capacity kept
  std::string held_path_;  // the file another run held, said by the next open_failed()
  // Lines the script file held before the run, when it held any.
  long long earlier_lines_ = 0;
};

}  // namespace vlm::cli
