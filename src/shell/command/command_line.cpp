#include "shell/command/command_line.h"

#include <array>
#include <functional>
#include <vector>

#include "dos/names.h"
#include "screen/text.h"

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "unknown"
#endif

namespace vlm::cli {

namespace {

// The screens' fields: the script name 12 cells, the alternate path 30.
constexpr std::size_t script_width = 12;
constexpr std::size_t alternate_width = 30;

constexpr std::string_view usage =
    "usage: velmora                     the full-screen program\n"
    "       velmora scan CD [--script NAME] [--disc PATH] [--letter X:] [--quiet]\n"
    "       velmora alternate CD PATH [--quiet]\n"
    "       velmora convert CD [--length-column yes|no] [--date-stamps keep|strip]\n"
    "                       [--on-failed-open abort|continue] [--disc PATH] [--letter X:]\n"
    "                       [--quiet]\n"
    "       velmora job CD [the options of scan and convert]\n"
    "       velmora shelf DISC... [-j N] [--letter X:] [--length-column yes|no|auto]\n"
    "                       [--date-stamps keep|strip|auto] [--fresh] [--quiet]\n"
    "       velmora --help | --version\n";

enum class Option { script, length_column, date_stamps, disc, letter, on_failed_open, quiet };

struct OptionName {
  std::string_view name;
  Option option;
  bool takes_value;
};

constexpr std::array<OptionName, 7> option_names = {{
    {"--script", Option::script, true},
    {"--length-column", Option::length_column, true},
    {"--date-stamps", Option::date_stamps, true},
    {"--disc", Option::disc, true},
    {"--letter", Option::letter, true},
    {"--on-failed-open", Option::on_failed_open, true},
    {"--quiet", Option::quiet, false},
}};

bool allowed(JobKind kind, Option option) {
  const bool scan_side = option == Option::script;
  const bool convert_side = option == Option::length_column || option == Option::date_stamps ||
                            option == Option::on_failed_open;
  switch (kind) {
    case JobKind::scan: return !convert_side;
    case JobKind::alternate: return option == Option::quiet;
    case JobKind::convert: return !scan_side;
    case JobKind::job: return true;
  }
  return false;
}

std::string_view command_name(JobKind kind) {
  switch (kind) {
    case JobKind::scan: return "scan";
    case JobKind::alternate: return "alternate";
    case JobKind::convert: return "convert";
    case JobKind::job: return "job";
  }
  return "";
}

std::optional<JobKind> job_kind(std::string_view word) {
  for (JobKind kind : {JobKind::scan, JobKind::alternate, JobKind::convert, JobKind::job}) {
    if (word == command_name(kind)) return kind;
  }
  return std::nullopt;
}

// Printable ASCII only: a host argument in any other encoding would reach
// the DOS files as bytes the screens could never have typed.
bool printable(std::string_view text) {
  for (char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

Arguments refused(std::string error) {
  Arguments a;
  a.what = Arguments::What::usage_error;
  a.error = std::move(error);
  return a;
}

std::optional<std::string> check_cd_name(std::string_view given, std::string& error) {
  const std::string name = upper_cased(given);
  if (!shelf::valid_cd_name(name)) {
    error = "the CD name must be 1 to 8 characters of a DOS file name, not '" + std::string(given) + "'";
    return std::nullopt;
  }
  return name;
}

// As the scanner's script-name field: at most 12 characters with a point
// after the first 1 to 8.
std::optional<std::string> check_script_name(std::string_view given, std::string& error) {
  const std::string name = upper_cased(given);
  const std::size_t point = name.find('.');
  if (name.size() > script_width || !printable(name) || point == std::string::npos || point < 1 ||
      point > 8) {
    error = "the script name must be NAME.EXT with 1 to 8 characters before the point and 12 in all, not '" +
            std::string(given) + "'";
    return std::nullopt;
  }
  return name;
}

std::optional<std::string> check_letter(std::string_view given, std::string& error) {
  const std::string letter = upper_cased(given);
  const bool ok = (letter.size() == 1 || (letter.size() == 2 && letter[1] == ':')) && letter[0] >= 'A' &&
                  letter[0] <= 'Z';
  if (!ok) {
    error = "--letter takes a drive letter such as D:, not '" + std::string(given) + "'";
    return std::nullopt;
  }
  return letter.substr(0, 1) + ":";
}

std::optional<bool> choice(std::string_view option, std::string_view value, std::string_view yes,
                           std::string_view no, std::string& error) {
  if (value == yes) return true;
  if (value == no) return false;
  error = std::string(option) + " takes " + std::string(yes) + " or " + std::string(no) + ", not '" +
          std::string(value) + "'";
  return std::nullopt;
}

// The value of an option given as "--name=value", "-jvalue" or as the next
// argument; nothing (with the error) when there is none.
std::optional<std::string> option_value(std::span<const std::string> args, std::size_t& i, std::size_t name_size,
                                        std::string& error) {
  const std::string& arg = args[i];
  if (arg.size() > name_size) return arg.substr(name_size + (arg[name_size] == '=' ? 1 : 0));
  if (i + 1 < args.size()) return args[++i];
  error = arg + " needs a value";
  return std::nullopt;
}

std::optional<std::size_t> job_count(std::string_view value, std::string& error) {
  std::size_t n = 0;
  bool ok = !value.empty() && value.size() <= 4;
  for (char c : value) {
    if (c < '0' || c > '9') ok = false;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  if (!ok || n == 0) {
    error = "-j takes a number of discs from 1 to 9999, not '" + std::string(value) + "'";
    return std::nullopt;
  }
  return n;
}

// A forced choice into `out`, or nothing there for "auto"; false (with the
// error) for anything else.
bool auto_choice(std::string_view option, std::string_view value, std::string_view yes, std::string_view no,
                 std::optional<bool>& out, std::string& error) {
  if (value == "auto" || value == yes || value == no) {
    out.reset();
    if (value != "auto") out = value == yes;
    return true;
  }
  error = std::string(option) + " takes " + std::string(yes) + ", " + std::string(no) + " or auto, not '" +
          std::string(value) + "'";
  return false;
}

// How a walk over the arguments after the command ended.
enum class Walked { through, help, refused };

// Walks the arguments after the command: operands are collected in order,
// "--" ends the options, -h or --help anywhere asks for help, and every
// other option goes to `option` with its index (which it moves past a value
// it takes); a refusal from it ends the walk into `error`.
Walked walk_arguments(std::span<const std::string> args, std::vector<std::string>& operands,
                      std::string& error, const std::function<std::string(std::size_t& i)>& option) {
  bool options_end = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_end || !arg.starts_with('-') || arg == "-") {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") return Walked::help;
    error = option(i);
    if (!error.empty()) return Walked::refused;
  }
  return Walked::through;
}

Arguments parse_shelf(std::span<const std::string> args) {
  Arguments a;
  a.what = Arguments::What::shelf;
  ShelfRequest& shelf = a.shelf;
  std::vector<std::string> operands;
  std::string error;
  const Walked walked = walk_arguments(args, operands, error, [&](std::size_t& i) -> std::string {
    const std::string& arg = args[i];
    const std::string_view name = std::string_view(arg).substr(0, arg.starts_with("--") ? arg.find('=') : 2);
    std::string refusal;
    if (name == "--fresh" || name == "--quiet") {
      if (name.size() != arg.size()) return std::string(name) + " takes no value";
      (name == "--fresh" ? shelf.fresh : shelf.quiet) = true;
      return refusal;
    }
    if (name != "-j" && name != "--jobs" && name != "--letter" && name != "--length-column" &&
        name != "--date-stamps") {
      return "unknown option '" + std::string(name) + "'" +
             (name == "--disc" ? ": shelf takes the discs as arguments" : "");
    }
    const std::optional<std::string> value = option_value(args, i, name.size(), refusal);
    if (!value) return refusal;
    if (name == "-j" || name == "--jobs") {
      if (auto n = job_count(*value, refusal)) shelf.jobs = *n;
    } else if (name == "--letter") {
      shelf.letter = check_letter(*value, refusal);
    } else if (name == "--length-column") {
      auto_choice(name, *value, "yes", "no", shelf.length_column, refusal);
    } else {
      auto_choice(name, *value, "keep", "strip", shelf.keep_date_stamps, refusal);
    }
    return refusal;
  });
  if (walked == Walked::refused) return refused(error);
  if (walked == Walked::help) {
    a.what = Arguments::What::help;
    return a;
  }
  if (operands.empty()) return refused("shelf needs at least one disc");
  std::optional<std::vector<shelf::Disc>> discs = shelf::name_discs(operands, error);
  if (!discs) return refused(error);
  shelf.discs = std::move(*discs);
  return a;
}

}  // namespace

Arguments parse_arguments(std::span<const std::string> args) {
  if (args.empty()) return refused("no command given");
  const std::string& first = args.front();
  if (first == "-h" || first == "--help") {
    Arguments a;
    a.what = args.size() == 1 ? Arguments::What::help : Arguments::What::usage_error;
    if (args.size() > 1) a.error = first + " takes no further arguments";
    return a;
  }
  if (first == "--version") {
    if (args.size() > 1) return refused("--version takes no further arguments");
    Arguments a;
    a.what = Arguments::What::version;
    return a;
  }
  if (first == "shelf") return parse_shelf(args);
  const std::optional<JobKind> kind = job_kind(first);
  if (!kind) {
    if (first.starts_with('-')) return refused("unknown option '" + first + "'");
    return refused("unknown command '" + first + "'");
  }

  Arguments a;
  a.what = Arguments::What::job;
  JobRequest& job = a.job;
  job.kind = *kind;
  std::vector<std::string> operands;
  std::optional<std::string> script;
  std::string walk_error;
  const Walked walked = walk_arguments(args, operands, walk_error, [&](std::size_t& i) -> std::string {
    const std::string& arg = args[i];
    const std::size_t equals = arg.find('=');
    const std::string_view name = std::string_view(arg).substr(0, equals);
    const OptionName* found = nullptr;
    for (const OptionName& o : option_names) {
      if (o.name == name) found = &o;
    }
    if (found == nullptr) return "unknown option '" + std::string(name) + "'";
    if (!allowed(job.kind, found->option)) {
      return std::string(name) + " is not an option of " + std::string(command_name(job.kind));
    }
    std::string error;
    std::string value;
    if (found->takes_value) {
      std::optional<std::string> given = option_value(args, i, name.size(), error);
      if (!given) return error;
      value = std::move(*given);
    } else if (equals != std::string::npos) {
      return std::string(name) + " takes no value";
    }
    switch (found->option) {
      case Option::script:
        script = check_script_name(value, error);
        break;
      case Option::length_column:
        if (auto v = choice(name, value, "yes", "no", error)) job.length_column = *v;
        break;
      case Option::date_stamps:
        if (auto v = choice(name, value, "keep", "strip", error)) job.keep_date_stamps = *v;
        break;
      case Option::on_failed_open:
        if (auto v = choice(name, value, "continue", "abort", error)) job.continue_on_failed_open = *v;
        break;
      case Option::disc:
        if (value.empty()) error = "--disc needs a folder";
        job.disc = value;
        break;
      case Option::letter:
        job.letter = check_letter(value, error);
        break;
      case Option::quiet:
        job.quiet = true;
        break;
    }
    return error;
  });
  if (walked == Walked::refused) return refused(walk_error);
  if (walked == Walked::help) {
    a.what = Arguments::What::help;
    return a;
  }

  const std::size_t wanted = job.kind == JobKind::alternate ? 2 : 1;
  if (operands.empty()) return refused(std::string(command_name(job.kind)) + " needs a CD name");
  if (operands.size() < wanted) return refused("alternate needs a CD name and a path");
  if (operands.size() > wanted) return refused("unexpected argument '" + operands[wanted] + "'");
  std::string error;
  const std::optional<std::string> cd = check_cd_name(operands[0], error);
  if (!cd) return refused(error);
  job.cd_name = *cd;
  job.script_name = script ? *script : job.cd_name + ".BBS";
  if (job.kind == JobKind::alternate) {
    const std::string path = upper_cased(operands[1]);
    if (path.empty() || path.size() > alternate_width || !printable(path)) {
      return refused("the alternate path must be 1 to 30 characters, not '" + operands[1] + "'");
    }
    job.alternate_path = path;
  }
  return a;
}

std::string_view usage_text() { return usage; }

std::string help_text() {
  return std::string(usage) +
         "\n"
         "Without arguments velmora is the full-screen program. With a command it\n"
         "runs that job unattended, on the same home (VELMORA, else the current\n"
         "directory), settings files and working files, and writes the same bytes.\n"
         "\n"
         "  scan       list the CD's directories that hold a description file in CD.DAT\n"
         "  alternate  make every directory in CD.DAT take its description from PATH\n"
         "  convert    append the script file and the file list, write the log\n"
         "  job        scan, then convert when the scan went through\n"
         "  shelf      a job on each disc (image file or folder, NAME=PATH to name it),\n"
         "             several at once, the options decided from each disc's own files\n"
         "\n"
         "  --script NAME             script file named in CD.DAT (default CD.BBS)\n"
         "  --length-column yes|no    description files carry a length column (yes)\n"
         "  --date-stamps keep|strip  date stamps in the script file (keep)\n"
         "  --on-failed-open abort|continue\n"
         "                            when the log, list, CD.DAT or script file\n"
         "                            cannot be opened (abort)\n"
         "  --disc PATH               this folder or CD image is the CD-ROM drive\n"
         "  --letter X:               the CD-ROM drive letter for this run\n"
         "  --quiet                   no progress on standard error\n"
         "  -j N                      shelf: discs converted at once (one per core)\n"
         "  --fresh                   shelf: replace script files and lists, not append\n"
         "\n"
         "Each job ends with one tab-separated line on standard output: CD name,\n"
         "directories, entries, skipped, script file, outcome. Exit status: 0 done,\n"
         "1 done with something skipped, 2 failed, 64 usage error, 128+N on signal N.\n"
         "See velmora(1).\n";
}

std::string version_text() { return "velmora " VELMORA_VERSION "\n"; }

}  // namespace vlm::cli
