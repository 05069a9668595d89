#pragma once
// The command line's arguments: what they ask for, or why they are refused.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shelf/shelf_discs.h"

namespace vlm::cli {

struct CommandRow;

enum class JobKind { scan, alternate, convert, job };

// One job as the arguments give it, checked as the screens check what is typed.
struct JobRequest {
  JobKind kind = JobKind::job;
  std::string cd_name;         // upper-cased
  std::string script_name;     // scan and job; upper-cased, never empty
  std::string alternate_path;  // alternate; upper-cased
  // Nothing: decided for each description file from its own lines.
  std::optional<bool> length_column;
  std::optional<bool> keep_date_stamps;
  bool join_continuations = false;
  std::optional<std::string> descr_name;  // upper-cased; nothing: the settings' name
  std::optional<std::string> disc;    // host path of the CD-ROM for this run
  std::optional<std::string> letter;  // "X:", upper-cased
  bool continue_on_failed_open = false;
  bool quiet = false;
  // job: descriptions also from the archives' FILE_ID.DIZ (description
  // files of the home's DIZ folder, the directory file in alternate form).
  bool diz = false;
};

// A shelf of discs, each scanned and converted as a job of its own.
struct ShelfRequest {
  std::vector<shelf::Disc> discs;     // named, no two with one CD name
  std::size_t jobs = 0;               // discs at once; 0: one per CPU it may use
  std::optional<std::string> letter;  // "X:", upper-cased
  std::optional<bool> length_column;  // nothing: decided per description file
  std::optional<bool> keep_date_stamps;
  bool join_continuations = false;
  std::optional<std::string> descr_name;
  bool fresh = false;  // script files and lists replaced instead of appended to
  bool append = false;  // appended to even when they already hold lines
  bool quiet = false;
  bool diz = false;  // each disc's job takes descriptions from its archives as well
};

struct Arguments {
  enum class What { help, version, job, shelf, usage_error };
  What what = What::usage_error;
  JobRequest job;
  ShelfRequest shelf;
  std::string error;  // usage_error: one line, without the program name
  const CommandRow* command = nullptr;  // job and shelf: the command given
};

// `args` without the program name; not empty.
Arguments parse_arguments(std::span<const std::string> args);

// The synopsis (written to standard error after a usage error) and the whole help.
std::string_view usage_text();
std::string help_text();
std::string version_text();

}  // namespace vlm::cli
