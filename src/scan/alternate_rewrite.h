#pragma once
// The alternate rewrite: <cd>.DAT rewritten so that every directory reads its
// description file xxx<k>.yyy from an alternate folder. The new file is
// written as <cd>.TMP beside it and renamed over it only when whole.
#include <optional>
#include <string>

#include "dos/reasons.h"
#include "settings/job_outcome.h"

namespace vlm {

struct RewriteFailure {
  enum class Kind {
    no_alternate_path,
    not_opened,     // <cd>.DAT could not be opened
    not_created,    // <cd>.TMP could not be created
    not_read,       // <cd>.DAT could not be read
    empty,          // <cd>.DAT holds no header
    line_too_long,  // line `line` would pass what the converter reads
    not_written,    // <cd>.TMP did not reach the disk whole
    not_renamed,    // <cd>.TMP could not take the place of <cd>.DAT
    too_many_lines,  // line `line` would take a number past the 16-bit counter
  };
  Kind kind;
  std::string path;  // the file concerned
  int line = 0;      // for line_too_long and too_many_lines
  // Why the host refused, for a file that did not open, or was not
  // written or renamed.
  std::optional<dos::Failure> reason;
};

// Every call has a default that does nothing.
class RewriteReport {
 public:
  virtual ~RewriteReport() = default;
  // A line written to the new file, without its line end.
  virtual void written(const std::string& /*line*/) {}
  // The rewrite stopped; <cd>.DAT is as it was.
  virtual void failed(const RewriteFailure& /*failure*/) {}
};

struct RewriteJob {
  std::string cd;
  std::string alt_path;  // folder of the alternate description files
  std::string home_dir;  // where <cd>.DAT and <cd>.TMP lie
};

// A job with the home_dir of the settings.
RewriteJob rewrite_job(const std::string& cd, const std::string& alt_path);

JobOutcome rewrite_alternate(const RewriteJob& job, RewriteReport& report);

}  // namespace vlm
