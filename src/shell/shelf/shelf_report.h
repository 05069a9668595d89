#pragma once
// The shelf's report: per disc and in total, what a DOS BBS could not open,
// gathered from what the scan and the conversion left out. A plain text file
// beside the logs, apart from the conversion's own log.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion_report.h"
#include "scan/directory_scan.h"

namespace vlm::shelf {

constexpr std::string_view report_file_name = "SHELF.RPT";

enum class Finding {
  bad_name,             // a directory whose name is not 8.3 or is a device name
  path_too_long,        // a directory whose path passes what the walk holds
  link_out,             // a link leading out of the disc
  link_back,            // a link back to a directory the walk is inside
  file_missing,         // an entry whose file is not on the disc
  description_missing,  // a listed directory whose description file does not open
  unreadable,           // a directory the walk could not read
  past_counter,         // where the directory counter ran out; nothing after it was listed
  // A listed file missing from the primary tree that the disc has under
  // that name as its Joliet name: "D:\00-INDEX.TXT is 00_INDEX.TXT".
  other_name,
  // With --diz only:
  archive_failed,       // an archive whose description could not be had, with why
  no_reader,            // an archive of a format no reader here reads
  not_a_file_name,      // an entry whose name no DOS file can have
};
constexpr std::size_t finding_kinds = 12;
// Of those, how many the report names; the count says how many there are.
constexpr std::size_t other_names_shown = 3;

struct DiscFindings {
  std::string cd;
  std::string source;   // the image file or folder as given
  std::string failure;  // why the disc was not converted whole; empty when it was
  // The options decided per description file, as the summary line gives
  // them: "length-column yes (auto: 12 of 14 files)".
  std::vector<std::string> options;
  std::array<std::vector<std::string>, finding_kinds> found;  // DOS paths, in the order met

  std::vector<std::string>& operator[](Finding f) { return found[static_cast<std::size_t>(f)]; }
  const std::vector<std::string>& operator[](Finding f) const { return found[static_cast<std::size_t>(f)]; }
};

Finding finding_of(ScanSkip why);
Finding finding_of(SkipReason why);
std::string_view finding_title(Finding f);

// The whole report, CR LF line ends as the logs beside it have.
std::string format_report(const std::vector<DiscFindings>& discs);

}  // namespace vlm::shelf
