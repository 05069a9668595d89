#pragma once
// The conversion run shown on the converter screen.
#include <string>

#include "convert/conversion.h"

namespace vlm {

enum class RunResult { finished, aborted };

// Runs the conversion of `cd` with the current directory settings on the
// converter screen; a run that ended with a failure counts as finished, the
// failure shown on the message line.
RunResult run_conversion(const std::string& cd, int date_stamps_mode, int filelength_mode);

// The Continue/Abort question: 0 Continue, 1 Abort, other: left without a choice.
int ask_continue_abort();

// The converter screen's face of the run, drawing where the screen has its
// fields, its panel and its message line.
class ScreenConversionReport : public ConversionReport {
 public:
  OpenAnswer open_failed(OpenFailure what, const std::string& path,
                         const std::optional<dos::Failure>& reason) override;
  void script_file(const std::string& path, const std::string& name) override;
  void script_opened() override;
  void directory(const std::string& tag, const std::string& path) override;
  void entry(const EntryEvent& entry) override;
  void skipped(SkipReason why, const std::string& what, const dos::Failure&) override;
  void finished(const std::optional<RunFailure>& failure) override;
  void repaired(const std::string& line) override;

 private:
  std::string message_;  // a missing file's, its capacity kept for the next
};

}  // namespace vlm
