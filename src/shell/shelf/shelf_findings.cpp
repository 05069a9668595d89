/*
 * Turns what a job leaves out into one-line findings for the sink, then hands the same call with
 * its arguments unchanged to the wrapped report. The conversion's findings depend on call order,
 * since a skipped entry is placed in the directory told last.
 */
#include "shell/shelf/shelf_findings.h"

#include "dos/disc_names.h"
#include "scan/directory_file.h"

namespace vlm::shelf {

namespace {

// A path of the report, with why it could not be read when it is there.
std::string with_reason(std::string path, bool reasoned, const dos::Failure& failure) {
  if (reasoned) path += " " + dos::unreadable_text(failure);
  return path;
}

}  // namespace

void ScanFindings::skipped(ScanSkip why, const std::string& path, const dos::Failure& failure) {
  // Only an unreadable description has its failure put into the text; other skips give the path
  // alone.
  const bool reasoned = why == ScanSkip::description_unreadable;
  sink_.found(finding_of(why), with_reason(join_dos_path(drive_, path), reasoned, failure));
  inner_.skipped(why, path, failure);
}

void ScanFindings::unopenable(const std::string& path) {
  sink_.found(Finding::bad_name, join_dos_path(drive_, path));
  inner_.unopenable(path);
}

void DizFindings::archive_failed(const std::string& dos_path, diz::DizOutcome why) {
  sink_.found(Finding::archive_failed, dos_path + " (" + std::string(diz::outcome_name(why)) + ")");
  inner_.archive_failed(dos_path, why);
}

void DizFindings::no_reader(const std::string& dos_path, diz::ArchiveKind kind) {
  sink_.found(Finding::no_reader, dos_path + " (" + std::string(diz::kind_name(kind)) + ")");
  inner_.no_reader(dos_path, kind);
}

void ConversionFindings::directory(const std::string& tag, const std::string& path) {
  // Has to be set before the directory's entries are skipped, or their findings would carry the
  // previous directory's path.
  directory_ = path;
  inner_.directory(tag, path);
}

void ConversionFindings::skipped(SkipReason why, const std::string& what, const dos::Failure& failure) {
  // A missing file is named by the entry alone; its directory is the last
  // one told.
  const bool file = why != SkipReason::description_file_missing;
  const std::string path = file ? join_dos_path(directory_, what) : what;
  // A file that is simply missing gets no reason; any other failure is spelled out behind the
  // path.
  sink_.found(finding_of(why), with_reason(path, !dos::is_missing(failure), failure));
  // One missing data file can give two findings: the skip itself, then the name found behind its
  // path, if there is one.
  if (why == SkipReason::data_file_missing && dos::is_missing(failure)) {
    const std::string behind = dos::name_behind(path);
    if (!behind.empty()) sink_.found(Finding::other_name, path + " is " + behind);
  }
  inner_.skipped(why, what, failure);
}

}  // namespace vlm::shelf
