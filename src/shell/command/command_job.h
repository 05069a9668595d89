#pragma once
// One job of the command line on the engines, with its progress, its
// summary line and its exit status; a caller may add to what it does.
#include <string>
#include <string_view>

#include "convert/conversion.h"
#include "convert/conversion_report.h"
#include "diz/diz_report.h"
#include "shell/command_host.h"
#include "scan/directory_scan.h"
#include "shell/command/command_line.h"

namespace vlm::cli {

class JobExtras {
 public:
  virtual ~JobExtras() = default;
  // The reports the engines are given instead of the command line's own;
  // what is returned passes every call on to `report`.
  virtual ScanReport& scan_report(ScanReport& report) { return report; }
  virtual ConversionReport& conversion_report(ConversionReport& report) { return report; }
  virtual diz::DizReport& diz_report(diz::DizReport& report) { return report; }
  // The conversion about to run; its options may still be settled here.
  virtual void converting(ConversionJob&) {}
  // A note of the progress, or the summary line, without its line end: true
  // when taken, so it goes neither to standard error nor to standard output.
  virtual bool note(std::string_view) { return false; }
  virtual bool summary(const std::string&) { return false; }
};

// The CD-ROM drive of a run: the one given, else the setting, else D:.
std::string cdrom_drive(const JobRequest& job);
// A relative --disc is taken from the current directory, not from the home
// that relative host paths of the file layer resolve against.
std::string absolute_host_path(const std::string& path);

// The command line's job: the home set up, the settings loaded, the disc
// bound as the CD-ROM drive, then the job run; returns its exit status.
int run_job_command(Host& host, const JobRequest& job);

// Runs the job on the settings and drives as they are now; returns its exit
// status.
int run_one_job(Host& host, const JobRequest& job, JobExtras* extras = nullptr);

}  // namespace vlm::cli
