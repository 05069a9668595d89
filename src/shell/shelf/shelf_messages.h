#pragma once
// What a disc's job tells the shelf through its pipe: progress counts, each
// finding for the report, notes for standard error and the summary line.
// One message each, a tag character and its text.
#include <optional>
#include <string>
#include <string_view>

#include "shell/shelf/shelf_report.h"

namespace vlm::shelf {

struct Message {
  enum class Kind { progress, finding, failure, note, summary, options };
  Kind kind = Kind::note;
  long long entries = 0;       // progress: entries written so far
  Finding finding = Finding::bad_name;
  std::string text;            // finding: the DOS path; failure, note, summary: the text
};

std::string encode_progress(long long entries);
std::string encode_finding(Finding what, std::string_view dos_path);
// Why the disc was not converted whole, for the report.
std::string encode_failure(std::string_view why);
// A line for standard error, without its line end.
std::string encode_note(std::string_view line);
// How the options decided per description file went, for the report: the
// summary's fields of those options, tab-separated.
std::string encode_options(std::string_view fields);
// The disc's summary line, without its line end.
std::string encode_summary(std::string_view line);

// Nothing for a message no job sends.
std::optional<Message> decode(std::string_view message);

}  // namespace vlm::shelf
