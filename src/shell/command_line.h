#pragma once
// The command line's arguments: what they ask for, or why they are refused.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vlm::cli {

enum class JobKind { scan, alternate, convert, job };

// One job as the arguments give it, checked as the screens check what is typed.
struct JobRequest {
  JobKind kind = JobKind::job;
  std::string cd_name;         // upper-cased
  std::string script_name;     // scan and job; upper-cased, never empty
  std::string alternate_path;  // alternate; upper-cased
  bool length_column = true;
  bool keep_date_stamps = true;
  std::optional<std::string> disc;    // host path of the CD-ROM for this run
  std::optional<std::string> letter;  // "X:", upper-cased
  bool continue_on_failed_open = false;
  bool quiet = false;
};

struct Arguments {
  enum class What { help, version, job, usage_error };
  What what = What::usage_error;
  JobRequest job;
  std::string error;  // usage_error: one line, without the program name
};

// `args` without the program name; not empty.
Arguments parse_arguments(std::span<const std::string> args);

// The synopsis (written to standard error after a usage error) and the whole help.
std::string_view usage_text();
std::string help_text();
std::string version_text();

}  // namespace vlm::cli
