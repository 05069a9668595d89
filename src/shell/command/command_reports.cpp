/*
 * Turns the events of a scan, an alternate-path rewrite, a conversion and the reading of DIZ
 * descriptions into counts and notes on a Progress. An event raises its count first and then ticks
 * or writes a note, so the progress line shows the new number. Hidden directories, archives
 * without a reader and files known only by another name are gathered during the run and told in
 * one note by the finishing call, which therefore has to follow the last event. Failures are noted
 * even when quiet; ordinary skips are not.
 */
#include "shell/command/command_reports.h"

#include <algorithm>
#include <array>

#include "dos/disc_names.h"
#include "dos/drive_info.h"
#include "dos/files.h"
#include "dos/paths.h"
#include "scan/directory_file.h"

namespace vlm::cli {

namespace {

// Of the listed files found only by other names, how many the note names.
constexpr std::size_t names_shown = 3;

// The path and its reason are joined once up front; the kinds that concern a line number or a
// missing setting leave them out.
std::string rewrite_message(const RewriteFailure& f) {
  const std::string path = shown_path(f.path) + (f.reason ? because(*f.reason) : "");
  switch (f.kind) {
    case RewriteFailure::Kind::no_alternate_path: return "no alternate path defined";
    case RewriteFailure::Kind::not_opened: return "could not open file " + path;
    case RewriteFailure::Kind::not_created: return "could not create file " + path;
    case RewriteFailure::Kind::not_read: return "could not read file " + path;
    case RewriteFailure::Kind::empty: return "directory file " + path + " is empty";
    case RewriteFailure::Kind::too_many_lines:
      return "line " + std::to_string(f.line) + " passes 32767 directories, file unchanged";
    case RewriteFailure::Kind::line_too_long:
      return "line " + std::to_string(f.line) + " would grow too long, file unchanged";
    case RewriteFailure::Kind::not_written: return "could not write file " + path;
    case RewriteFailure::Kind::not_renamed: return "could not rename file " + path;
  }
  return "failed";
}

}  // namespace

// Begins with a blank, so callers can put it straight after a path.
std::string because(const dos::Failure& failure) { return " (" + dos::reason_text(failure) + ")"; }

std::string shown_path(std::string_view path) {
  std::string out(path);
  // A setting may name a host folder, which the file layer joins to a name
  // with a backslash: past the host part, the separators are made the host's.
  const std::size_t host_part = out.rfind('/');
  // A plain DOS path such as C:\OUT\A.LST holds no slash and stays as it is. In /srv/out\A.LST the
  // last slash stands before "out", so the backslash after it is changed: /srv/out/A.LST.
  if (host_part == std::string::npos) return out;
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(host_part), out.end(), '\\', '/');
  return out;
}

void CommandScanReport::tick() { progress_.tick(); }

void CommandScanReport::listed(const std::string&) {
  // This total rises for each call, the displayed directory count only when counts_listed_ is set.
  ++listed_;
  if (counts_listed_) ++progress_.counts().directories;
  progress_.tick();
}

void CommandScanReport::skipped(ScanSkip why, const std::string& path, const dos::Failure& failure) {
  ++progress_.counts().skipped;
  std::string reason(skip_reason(why));
  // Only these two kinds add the system's reason; for the others the failure is not looked at.
  if (why == ScanSkip::unreadable || why == ScanSkip::description_unreadable) {
    reason += " (" + dos::reason_text(failure) + ")";
  }
  // Every directory from there on is left out, so it is said even when the
  // other skips go unsaid.
  progress_.note("SKIP " + reason + " " + path, why == ScanSkip::counter_full);
}

void CommandScanReport::failed(ScanFailure why, const std::string& path, const dos::Failure& failure) {
  switch (why) {
    case ScanFailure::no_cd_name: progress_.note("directory filename not defined", true); break;
    case ScanFailure::drive_unreadable:
      // Kept in the member as well as said, so the reason outlasts the note.
      unusable_ = unusable_drive_reason(path);
      progress_.note(unusable_drive_note(path, unusable_), true);
      break;
    case ScanFailure::not_opened:
      progress_.note("could not open file " + shown_path(path) + because(failure), true);
      break;
    case ScanFailure::not_written:
      progress_.note("could not write file " + shown_path(path) + because(failure), true);
      break;
  }
}

void CommandScanReport::unopenable(const std::string& path) {
  // Counting goes on past the limit but only the first three paths are kept, so the list stays
  // small on any disc and finished() can still tell that there were more.
  if (++hidden_ <= names_shown) hidden_shown_.push_back(join_dos_path(drive_, path));
}

void CommandScanReport::finished() {
  if (hidden_ == 0) return;
  // As the shelf's report counts them: the scan never sees these, so no
  // skip of its own says they are missing from the directory file.
  std::string text = std::to_string(hidden_) + (hidden_ == 1 ? " directory" : " directories") +
                     " hidden from DOS by " + (hidden_ == 1 ? "its name" : "their names") +
                     " (not 8.3, or a device name):";
  for (std::size_t i = 0; i < hidden_shown_.size(); ++i) text += (i == 0 ? " " : ", ") + hidden_shown_[i];
  // With 5 hidden and 3 kept, the note starts with "5 directories" and ends in three paths and ",
  // ...".
  if (hidden_ > hidden_shown_.size()) text += ", ...";
  progress_.note(text);
}

void CommandRewriteReport::written(const std::string& line) {
  // The first line written is the header, which gives the script name and is not a directory; each
  // later line counts as one.
  if (!header_seen_) {
    header_seen_ = true;
    script_name_ = split_dir_header(line).script_name;
    return;
  }
  ++progress_.counts().directories;
  progress_.tick();
}

void CommandRewriteReport::failed(const RewriteFailure& failure) { progress_.note(rewrite_message(failure), true); }

void CommandDizReport::archive_failed(const std::string& dos_path, diz::DizOutcome why) {
  progress_.note("NO DIZ " + std::string(diz::outcome_name(why)) + " " + dos_path, true);
}

void CommandDizReport::no_reader(const std::string&, diz::ArchiveKind) { ++no_reader_; }

void CommandDizReport::file_failed(const std::string& dos_path, FileStep step,
                                   const std::optional<dos::Failure>& reason) {
  const std::string why = dos_path + (reason ? because(*reason) : "");
  switch (step) {
    case FileStep::read: progress_.note("could not read file " + why, true); return;
    case FileStep::write: progress_.note("could not write file " + why, true); return;
    case FileStep::remove: progress_.note("could not remove file " + why, true); return;
    case FileStep::make_folder: progress_.note("could not make folder " + why, true); return;
  }
}

void CommandDizReport::finish() {
  if (no_reader_ == 0) return;
  progress_.note("NO DIZ " + std::to_string(no_reader_) + (no_reader_ == 1 ? " archive" : " archives") +
                     " without a reader (ARJ, ARC, ZOO, PAK)",
                 true);
}

void CommandConversionReport::tick() { progress_.tick(); }

OpenAnswer CommandConversionReport::open_failed(OpenFailure what, const std::string& path,
                                                const std::optional<dos::Failure>& reason) {
  open_failed_ = true;
  // Every failure but that of the directory file is worded as a file that could not be created.
  const bool created = what != OpenFailure::directory_file;
  // The held path explains one failure only: it is compared and then cleared, so a later failure
  // on the same path gives its own reason again.
  const bool held = !held_path_.empty() && held_path_ == path;
  held_path_.clear();
  // A file another run is writing is no file that cannot be created: the
  // operator is to wait for that run, not look at permissions.
  progress_.note((held ? "file " + shown_path(path) + " is in use by another velmora run"
                       : (created ? "could not create file " : "could not open file ") + shown_path(path) +
                             (reason ? because(*reason) : "")) +
                     (continue_ ? ", going on" : ", conversion aborted"),
                 true);
  // The same flag chose the ending of the note above, so what the operator reads and what the
  // conversion does agree.
  return continue_ ? OpenAnswer::go_on : OpenAnswer::abort;
}

void CommandConversionReport::script_file(const std::string& path, const std::string&) {
  script_path_ = path;
  // Only to be said, so not read when nothing would be said.
  if (!progress_.quiet() && dos::regular_file_length(path).value_or(0) > 0) {
    // A file that cannot be read counts as 0 lines, and finished() then says nothing about
    // appending.
    earlier_lines_ = count_file_lines(path).value_or(0);
  }
}

void CommandConversionReport::directory(const std::string&, const std::string& path) {
  // Skips of files bring only the name, so their notes and note_behind() take the directory from
  // here; it has to be set before they arrive.
  directory_ = path;
  ++progress_.counts().directories;
  progress_.tick();
}

void CommandConversionReport::entry(const EntryEvent&) {
  ++progress_.counts().entries;
  progress_.tick();
}

void CommandConversionReport::skipped(SkipReason why, const std::string& what, const dos::Failure& failure) {
  ++progress_.counts().skipped;
  const bool missing = dos::is_missing(failure);
  // A disc that lost files says so for each: quiet, none of these notes is
  // shown, so none is made.
  if (progress_.quiet()) {
    // Still gathered when quiet, because finished() tells of these names in a quiet run too.
    if (why == SkipReason::data_file_missing && missing) note_behind(what);
    return;
  }
  switch (why) {
    case SkipReason::description_file_missing:
      progress_.note("description file " + what + " " + (missing ? "missing" : dos::unreadable_text(failure)) +
                     ", directory skipped");
      return;
    case SkipReason::not_a_file_name:
      progress_.note(what + " in " + directory_ + " is not a file name, line skipped");
      return;
    case SkipReason::data_file_missing: break;
  }
  // The name alone would leave the operator searching every directory of the disc.
  progress_.note("file " + what +
                 (missing ? " not in " + directory_ : " in " + directory_ + " " + dos::unreadable_text(failure)) +
                 ", skipped");
  if (missing) note_behind(what);
}

// Asks whether the missing file goes by another name on the disc; an empty answer means it does
// not, and nothing is counted. path_ serves as a buffer and is overwritten by each call.
void CommandConversionReport::note_behind(const std::string& missing) {
  join_dos_path(path_, directory_, missing);
  const std::string behind = dos::name_behind(path_);
  if (behind.empty()) return;
  if (++behind_ <= names_shown) behind_shown_.push_back(path_ + " is " + behind);
}

// With 12 files, 3 with a length column and 5 with dates cut, both decided, this gives "auto:
// length column in 3 of 12, date stamps cut in 5 of 12 description files". An option that was not
// decided here is left out, together with the comma.
void CommandConversionReport::options_decided(const OptionTally& tally) {
  const std::string of = " of " + std::to_string(tally.files);
  std::string text = "auto:";
  if (tally.length_decided) text += " length column in " + std::to_string(tally.length_column) + of;
  if (tally.dates_decided) {
    if (tally.length_decided) text += ",";
    text += " date stamps cut in " + std::to_string(tally.strip_dates) + of;
  }
  progress_.note(text + (tally.files == 1 ? " description file" : " description files"));
}

void CommandConversionReport::repaired(const std::string& line) { progress_.note(line, true); }

void CommandConversionReport::finished(const std::optional<RunFailure>& failure) {
  // Once for the disc, whether or not the other notes are shown.
  if (behind_ > 0) {
    std::string text = std::to_string(behind_) + (behind_ == 1 ? " file listed by a name" : " files listed by names") +
                       " only the disc's Joliet names give, not found by DOS:";
    for (std::size_t i = 0; i < behind_shown_.size(); ++i) text += (i == 0 ? " " : ", ") + behind_shown_[i];
    if (behind_ > behind_shown_.size()) text += ", ...";
    progress_.note(text, true);
  }
  // A failure takes the place of the remark on earlier lines, which is also dropped when quiet.
  if (failure) {
    progress_.note(failure->what + " " + shown_path(failure->path) + (failure->reason ? because(*failure->reason) : ""),
                   true);
  } else if (earlier_lines_ > 0) {
    // A job run twice lists every file twice; the BBS would show both.
    progress_.note("appended to " + std::to_string(earlier_lines_) + (earlier_lines_ == 1 ? " line" : " lines") +
                   " already in " + dos::resolve(script_path_).value_or(script_path_));
  }
}

// Looks for the most telling answer first: the reason recorded for the drive, then the lack of any
// root for it, and last a general text.
std::string unusable_drive_reason(const std::string& drive) {
  const std::string reason = dos::drive_reason(drive);
  if (!reason.empty()) return reason;
  // No entry in drives/ at all, and no --disc for it.
  if (!dos::drive_root_target(drive)) return "no such drive";
  // The drive has a root but no recorded reason, so the text of a default Failure is used.
  return dos::reason_text(dos::Failure{});
}

std::string unusable_drive_note(const std::string& drive, const std::string& reason) {
  std::string where;
  if (const std::optional<dos::DriveRoot> root = dos::drive_root_target(drive); root && !root->host_path.empty()) {
    where = " (" + root->host_path + ")";
  }
  // The drive may come with a path behind it; the first two characters, as in "D:", are enough
  // here. The host path is shown only when one is known.
  return "the CD-ROM drive " + drive.substr(0, 2) + where + " cannot be used: " + reason;
}

// Counts line ends, so a last line without one is not included: "A", a line end and "B" give 1.
// Nothing is returned when the file cannot be opened, which differs from 0 for an empty file.
std::optional<long long> count_file_lines(const std::string& dos_path) {
  dos::File file = dos::open(dos_path, dos::Mode::read);
  if (!file) return std::nullopt;
  long long lines = 0;
  std::array<char, 16384> buffer{};
  for (;;) {
    const std::size_t n = file.read(buffer.data(), buffer.size());
    lines += std::count(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n), '\n');
    // A read that does not fill the buffer is the last one. A file of exactly 16384 bytes takes a
    // second read, which returns 0 and adds nothing.
    if (n < buffer.size()) break;
  }
  return lines;
}

}  // namespace vlm::cli
