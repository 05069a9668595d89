#pragma once
// A scan and the conversion of its directory file as one job over the disc:
// each directory the scan lists is converted while the walk holds it open,
// with the names its listing read, so the disc is walked and listed once.
// The files written are byte for byte those of scan_cd followed by
// convert_cd.
#include <optional>

#include "convert/conversion.h"
#include "convert/conversion_report.h"
#include "scan/directory_scan.h"
#include "settings/job_outcome.h"

namespace vlm {

struct ScanAndConvertOutcome {
  JobOutcome scan;
  // Nothing when the conversion never began: the scan ended before its
  // walk, or wrote no directory file, and the conversion's outputs (its log
  // too) are as they were.
  std::optional<JobOutcome> conversion;
};

// The conversion takes its directories from the scan, so its job's
// directory file is the scan's and the scan's visitor is its own.
ScanAndConvertOutcome scan_and_convert(const ScanJob& scan, const ConversionJob& conversion,
                                       ScanReport& scan_report, ConversionReport& conversion_report);

}  // namespace vlm
