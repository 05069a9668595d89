#pragma once
// The directory scanner and the alternate-description editor: the two
// working screens that write and rewrite the directory file <cd>.DAT.
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/files.h"
#include "scan/alternate_rewrite.h"
#include "scan/directory_scan.h"

namespace vlm {

int directory_scanner(std::string& cd);
int alternate_descriptions(std::string& cd);

// The scan as the scanner screen shows it: the spinner at (10, 16), listed
// and skipped directories in the panel, the outcome on the message line.
class ScreenScanReport : public ScanReport {
 public:
  void tick() override;
  void listed(const std::string& line) override;
  void skipped(ScanSkip why, const std::string& path, const dos::Failure&) override;
  void started() override;
  void failed(ScanFailure why, const std::string& path, const dos::Failure& failure) override;
  void finished() override;

 private:
  std::int16_t spinner_index_ = 0;
};

// The walk below `dir` with the description file of the settings, shown on
// the scanner screen.
void walk_directory(std::string_view dir, dos::File& out, int& dir_number);

// The script-file name field at (row, col): 1 when a valid name was stored
// into `dest`, -1 when the field was left without typing (dest unchanged).
int edit_script_name(std::string& dest, int row, int col);

// The rewrite as the alternate-description editor shows it: each line in
// the panel, a failure on the message line.
class ScreenRewriteReport : public RewriteReport {
 public:
  void written(const std::string& line) override;
  void failed(const RewriteFailure& failure) override;
};

// Rewrites <cd>.DAT in home_dir into the alternate form with the description
// files xxx<k>.yyy in `alt_path`; reports failures on the message line.
void append_descriptions(const std::string& cd, const std::string& alt_path);

}  // namespace vlm
