#pragma once
// What the command line's jobs end with: the exit statuses and the summary
// line each job writes to standard output.
#include <string>
#include <string_view>

namespace vlm::cli {

inline constexpr int status_done = 0;
inline constexpr int status_skipped = 1;  // done, with something left out
inline constexpr int status_failed = 2;
inline constexpr int status_usage = 64;
// The status of a job a termination signal ended.
constexpr int signal_status(int signal_number) { return 128 + signal_number; }

// A job's summary: CD name, directories, entries, skipped, script file
// and outcome ("ok", "skipped", "failed", "interrupted").
struct Summary {
  std::string cd;
  long long directories = 0;
  long long entries = 0;
  long long skipped = 0;
  std::string script_path;
  std::string_view outcome;
};

// The summary as its tab-separated line, without the line end.
std::string summary_line(const Summary& summary);

}  // namespace vlm::cli
