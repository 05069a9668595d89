#include "convert/scan_and_convert.h"

#include <string>

#include "scan/directory_file.h"

namespace vlm {

namespace {

// Begins the conversion once the directory file is open and the walk
// begins, and hands it each directory as its line is written.
class ConvertingWalk final : public ForwardingScanReport, public ScanVisitor {
 public:
  ConvertingWalk(ScanReport& inner, StreamedConversion& conversion, DirHeader header)
      : ForwardingScanReport(inner), conversion_(conversion), header_(std::move(header)) {}

  void started() override {
    inner_.started();
    began_ = true;
    conversion_.begin(header_);
  }

  bool visit(dos::Directory&, const std::string&, bool, int) override { return false; }
  bool keeps_names() const override { return true; }
  void listed(dos::Directory& dir, const std::string& line) override {
    // Split as the conversion splits the line it reads back.
    split_dir_line(line_, line, false);
    conversion_.directory(line_, dir);
  }

  bool began() const { return began_; }

 private:
  StreamedConversion& conversion_;
  DirHeader header_;
  DirLine line_;  // the line listed last, kept for its capacity
  bool began_ = false;
};

}  // namespace

ScanAndConvertOutcome scan_and_convert(const ScanJob& scan, const ConversionJob& conversion,
                                       ScanReport& scan_report, ConversionReport& conversion_report) {
  StreamedConversion run(conversion, conversion_report);
  ConvertingWalk walk(scan_report, run, split_dir_header(scan_header(scan)));
  ScanJob job = scan;
  job.visitor = &walk;
  ScanAndConvertOutcome outcome;
  outcome.scan = scan_cd(job, walk);
  if (!walk.began()) return outcome;
  // A directory file that did not come to be was never there to convert.
  if (outcome.scan.end != JobEnd::finished) {
    run.abandon();
    return outcome;
  }
  outcome.conversion = run.end();
  return outcome;
}

}  // namespace vlm
