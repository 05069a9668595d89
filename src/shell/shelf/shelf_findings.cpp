#include "shell/shelf/shelf_findings.h"

#include "settings/directory_file.h"

namespace vlm::shelf {

void ScanFindings::skipped(ScanSkip why, const std::string& path) {
  sink_.found(finding_of(why), join_dos_path(drive_, path));
  inner_.skipped(why, path);
}

void ScanFindings::unopenable(const std::string& path) {
  sink_.found(Finding::bad_name, join_dos_path(drive_, path));
  inner_.unopenable(path);
}

void ConversionFindings::directory(const std::string& tag, const std::string& path) {
  directory_ = path;
  inner_.directory(tag, path);
}

void ConversionFindings::skipped(SkipReason why, const std::string& what) {
  // A missing file is named by the entry alone; its directory is the last
  // one told.
  const bool file = why == SkipReason::data_file_missing;
  sink_.found(finding_of(why), file ? join_dos_path(directory_, what) : what);
  inner_.skipped(why, what);
}

}  // namespace vlm::shelf
