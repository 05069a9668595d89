#include "convert/scan_and_convert.h"

#include <string>

#include "scan/directory_file.h"

namespace vlm {

namespace {

// Begins the conversion once the directory file is open and the walk
// begins, and hands it each directory as its line is written.
class ConvertingWalk final : public ForwardingScanReport, public ScanVisitor {
 public:
  // `same_description`: the scan judges the description file the
  // conversion reads, by the same name.
  ConvertingWalk(ScanReport& inner, StreamedConversion& conversion, DirHeader header, bool same_description)
      : ForwardingScanReport(inner),
        conversion_(conversion),
        header_(std::move(header)),
        same_description_(same_description) {}

  void started() override {
    inner_.started();
    began_ = true;
    conversion_.begin(header_);
  }

  bool visit(dos::Directory&, const std::string&, bool, int) override { return false; }
  bool keeps_names() const override { return true; }
  // The file the walk opened to judge it is the one converted: opened once.
  bool takes_description() const override { return same_description_; }
  void listed_directory(dos::Directory& dir, const std::string& line, dos::File* description) override {
    // Split as the conversion splits the line it reads back.
    split_dir_line(line_, line, false);
    conversion_.directory(line_, dir, description);
  }

  bool began() const { return began_; }

 private:
  StreamedConversion& conversion_;
  DirHeader header_;
  DirLine line_;  // the line listed last, kept for its capacity
  bool same_description_;
  bool began_ = false;
};

}  // namespace

ScanAndConvertOutcome scan_and_convert(const ScanJob& scan, const ConversionJob& conversion,
                                       ScanReport& scan_report, ConversionReport& conversion_report) {
  StreamedConversion run(conversion, conversion_report);
  ConvertingWalk walk(scan_report, run, split_dir_header(scan_header(scan)), scan.descr_name == conversion.descr_name);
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
