/*
 * Ties each command and option word to the function that checks it and, for commands, to the one
 * that runs it. A handler writes the accepted value into Arguments and returns an empty string, or
 * returns the message that refuses it. Settings shared by single jobs and the shelf are written to
 * both requests, so each runner finds them in its own. The shelf's operand handler tests flags
 * that options set, so options have to be applied before operands. The command row and the job
 * kind must be in place before a job's operands are checked.
 */
#include "shell/command/command_table.h"

#include <array>
#include <optional>

#include "dos/names.h"
#include "shell/command/command_job.h"
#include "shell/shelf/shelf_command.h"
#include "text/text.h"

namespace vlm::cli {

namespace {

// The screen's field of the alternate path: 30 cells.
constexpr std::size_t alternate_width = 30;

// Printable ASCII only: a host argument in any other encoding would reach
// the DOS files as bytes the screens could never have typed.
bool printable(std::string_view text) {
  for (char c : text) {
    // Bytes from 0x80 up fail whether char is signed or not: as negative values they are below
    // 0x20, as positive ones above 0x7E.
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// Upper-cases before checking, so lower case is accepted, while the message quotes the argument as
// it was given. `error` is written only when nothing is returned.
std::optional<std::string> check_cd_name(std::string_view given, std::string& error) {
  const std::string name = upper_cased(given);
  if (!shelf::valid_cd_name(name)) {
    error = "the CD name must be 1 to 8 characters of a DOS file name, not '" + std::string(given) + "'";
    return std::nullopt;
  }
  return name;
}

// A name with a point, as the scanner's field asks, that a DOS BBS can
// open: 8.3 and no device name. The field itself takes any 12 characters
// with a point after the first 1 to 8 ("A.B.C"), a name the BBS could never
// open; an unattended job has nobody to notice that before the conversion.
std::string take_script_name(Arguments& a, std::string_view, std::string_view given) {
  const std::string name = upper_cased(given);
  // The point is demanded separately, because this option must be a full NAME.EXT; --descr-name
  // has no such test.
  if (!printable(name) || name.find('.') == std::string::npos || !dos::valid_dos_name(name)) {
    return "the script name must be an 8.3 file name NAME.EXT that is no device name (CON, NUL, ...), not '" +
           std::string(given) + "'";
  }
  a.job.script_name = name;
  return {};
}

// As the directory settings' field: an 8.3 name a DOS program can open.
std::string take_descr_name(Arguments& a, std::string_view, std::string_view given) {
  const std::string name = upper_cased(given);
  if (!dos::valid_dos_name(name)) {
    return "--descr-name takes an 8.3 file name that is no device name, not '" + std::string(given) + "'";
  }
  // Both requests get the name, since the option belongs to the scan and convert jobs as well as
  // to the shelf.
  a.job.descr_name = a.shelf.descr_name = name;
  return {};
}

std::string take_letter(Arguments& a, std::string_view, std::string_view given) {
  const std::string letter = upper_cased(given);
  // The size test comes first, so an empty value is refused before letter[0] is read, and
  // letter[1] is read only when there are two characters.
  const bool ok = (letter.size() == 1 || (letter.size() == 2 && letter[1] == ':')) && letter[0] >= 'A' &&
                  letter[0] <= 'Z';
  if (!ok) return "--letter takes a drive letter such as D:, not '" + std::string(given) + "'";
  // Stored in one form whatever was typed: "d" and "d:" both become "D:".
  a.job.letter = a.shelf.letter = letter.substr(0, 1) + ":";
  return {};
}

// One of two words into `out`.
std::string choice(std::string_view option, std::string_view value, std::string_view yes, std::string_view no,
                   bool& out) {
  if (value == yes || value == no) {
    // `yes` is the word that means true. On any other word `out` keeps its earlier value.
    out = value == yes;
    return {};
  }
  return std::string(option) + " takes " + std::string(yes) + " or " + std::string(no) + ", not '" +
         std::string(value) + "'";
}

// One of two words into `out`, or nothing there for "auto".
std::string auto_choice(std::string_view option, std::string_view value, std::string_view yes,
                        std::string_view no, std::optional<bool>& out) {
  if (value == "auto" || value == yes || value == no) {
    // An empty optional stands for auto, so the reset comes first: "yes" followed by a later
    // "auto" ends as undecided again, not as yes. A refused word never gets here and changes
    // nothing.
    out.reset();
    if (value != "auto") out = value == yes;
    return {};
  }
  return std::string(option) + " takes " + std::string(yes) + ", " + std::string(no) + " or auto, not '" +
         std::string(value) + "'";
}

std::string take_job_count(Arguments& a, std::string_view, std::string_view value) {
  std::size_t n = 0;
  // At most four characters keeps the number within 9999. Leading zeros count towards the four:
  // "0016" is 16, "00016" is refused.
  bool ok = !value.empty() && value.size() <= 4;
  for (char c : value) {
    if (c < '0' || c > '9') ok = false;
    // Runs on even after a bad character or in a value that is too long. The arithmetic is
    // unsigned, so it can only wrap, and `ok` already rules the result out. For "12" n goes 0, 1,
    // 12.
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  if (!ok || n == 0) return "-j takes a number of discs from 1 to 9999, not '" + std::string(value) + "'";
  a.shelf.jobs = n;
  return {};
}

// Needs job.kind set, as it decides the number of operands, and a.command not null, as the first
// message takes the command's name from it. Fields set before a refusal stay set, so the request
// is complete only when the result is empty.
std::string take_job_operands(Arguments& a, const std::vector<std::string>& operands) {
  JobRequest& job = a.job;
  const std::size_t wanted = job.kind == JobKind::alternate ? 2 : 1;
  if (operands.empty()) return std::string(command_of(a)->name) + " needs a CD name";
  // With no operands ruled out above, only alternate can be short here, having one of its two;
  // hence the fixed wording.
  if (operands.size() < wanted) return "alternate needs a CD name and a path";
  // operands[wanted] is the first one too many: for "scan A B" wanted is 1 and the message names
  // B.
  if (operands.size() > wanted) return "unexpected argument '" + operands[wanted] + "'";
  std::string error;
  const std::optional<std::string> cd = check_cd_name(operands[0], error);
  if (!cd) return error;
  job.cd_name = *cd;
  // A name from --script is kept. Otherwise the CD name supplies it, GAMES giving GAMES.BBS, which
  // stays within 8.3 because a CD name has at most 8 characters.
  if (job.script_name.empty()) job.script_name = job.cd_name + ".BBS";
  if (job.kind == JobKind::alternate) {
    const std::string path = upper_cased(operands[1]);
    // The limit is the width of the screen's field; the 30 in the message is written out, so the
    // two have to change together.
    if (path.empty() || path.size() > alternate_width || !printable(path)) {
      return "the alternate path must be 1 to 30 characters, not '" + operands[1] + "'";
    }
    job.alternate_path = path;
  }
  return {};
}

std::string take_discs(Arguments& a, const std::vector<std::string>& operands) {
  // Each flag is set by its own option without looking at the other, so the conflict can be seen
  // only here, once all options are in.
  if (a.shelf.append && a.shelf.fresh) return "--append and --fresh exclude each other";
  if (operands.empty()) return "shelf needs at least one disc";
  std::string error;
  std::optional<std::vector<shelf::Disc>> discs = shelf::name_discs(operands, error);
  if (!discs) return error;
  a.shelf.discs = std::move(*discs);
  return {};
}

// These two fit the runners to the one function type of CommandRow::run, each passing on its own
// request from the arguments.
int run_job(Host& host, const Arguments& a) { return run_job_command(host, a.job); }
int run_shelf(Host& host, const Arguments& a) { return run_shelf_command(host, a.shelf); }

// Masks tested against a command's bit: 1 | 4 | 8 is 13 here, and 12 for convert_side. alternate
// is left out of both, so it takes only options that name it, such as --quiet.
constexpr CommandSet job_commands = scan_command | convert_command | job_command;
constexpr CommandSet convert_side = convert_command | job_command;

// In this order in the usage; the help describes those of the jobs first.
constexpr std::array options = {
    OptionRow{"--script", "", "NAME", "script file named in CD.DAT (default CD.BBS)", scan_command | job_command,
              take_script_name},
    OptionRow{"--length-column", "", "yes|no|auto",
              "description files carry a length column\n(auto: judged in each description file)",
              convert_side | shelf_command,
              [](Arguments& a, std::string_view name, std::string_view value) {
                // The job's field is parsed and then copied to the shelf's. After a refusal the
                // job's field is unchanged, so the copy brings in nothing from the bad value.
                std::string error = auto_choice(name, value, "yes", "no", a.job.length_column);
                a.shelf.length_column = a.job.length_column;
                return error;
              }},
    OptionRow{"--date-stamps", "", "keep|strip|auto",
              "leading date stamps kept or cut\n(auto: judged in each description file)", convert_side | shelf_command,
              [](Arguments& a, std::string_view name, std::string_view value) {
                std::string error = auto_choice(name, value, "keep", "strip", a.job.keep_date_stamps);
                a.shelf.keep_date_stamps = a.job.keep_date_stamps;
                return error;
              }},
    OptionRow{"--continuations", "", "join|drop",
              "indented lines below an entry join its\ndescription or are dropped (drop)", convert_side | shelf_command,
              [](Arguments& a, std::string_view name, std::string_view value) {
                std::string error = choice(name, value, "join", "drop", a.job.join_continuations);
                a.shelf.join_continuations = a.job.join_continuations;
                return error;
              }},
    OptionRow{"--descr-name", "", "NAME", "the description file of each directory\n(the settings' name, FILES.BBS)",
              job_commands | shelf_command, take_descr_name},
    OptionRow{"--on-failed-open", "", "abort|continue",
              "when the log, list, CD.DAT or script file\ncannot be opened (abort)", convert_side,
              [](Arguments& a, std::string_view name, std::string_view value) {
                // "continue" is passed as the true word, although the usage shows abort first.
                return choice(name, value, "continue", "abort", a.job.continue_on_failed_open);
              }},
    OptionRow{"--disc", "", "PATH", "this folder or CD image is the CD-ROM drive", job_commands,
              [](Arguments& a, std::string_view, std::string_view value) -> std::string {
                // Stored before the check, so an empty value is still refused although the field
                // is already set.
                a.job.disc = std::string(value);
                return value.empty() ? "--disc needs a folder" : "";
              },
              "shelf takes the discs as arguments"},
    OptionRow{"-j", "--jobs", "N", "shelf: discs converted at once (one per CPU)", shelf_command, take_job_count},
    OptionRow{"--letter", "", "X:", "the CD-ROM drive letter for this run", job_commands | shelf_command,
              take_letter},
    OptionRow{"--fresh", "", "", "shelf: replace script files and lists, not append", shelf_command,
              [](Arguments& a, std::string_view, std::string_view) {
                a.shelf.fresh = true;
                return std::string();
              }},
    OptionRow{"--append", "", "", "shelf: append to script files and lists that\nalready hold lines", shelf_command,
              [](Arguments& a, std::string_view, std::string_view) {
                a.shelf.append = true;
                return std::string();
              }},
    OptionRow{"--quiet", "-q", "", "no progress on standard error", job_commands | alternate_command | shelf_command,
              [](Arguments& a, std::string_view, std::string_view) {
                a.job.quiet = a.shelf.quiet = true;
                return std::string();
              }},
    OptionRow{"--diz", "", "", "also describe unlisted archives by their\nFILE_ID.DIZ (files in DIZ/CD of the home)",
              job_command | shelf_command,
              [](Arguments& a, std::string_view, std::string_view) {
                a.job.diz = a.shelf.diz = true;
                return std::string();
              }},
};

// The first four rows share one checker and one runner, and the kind tells them apart; a new kind
// that takes other operands also needs a branch in take_job_operands.
constexpr std::array commands = {
    CommandRow{"scan", scan_command, "CD", "",
               "list the CD's directories that hold a description file in CD.DAT", Arguments::What::job,
               JobKind::scan, take_job_operands, run_job},
    CommandRow{"alternate", alternate_command, "CD PATH", "",
               "make every directory in CD.DAT take its description from PATH", Arguments::What::job,
               JobKind::alternate, take_job_operands, run_job},
    CommandRow{"convert", convert_command, "CD", "", "append the script file and the file list, write the log",
               Arguments::What::job, JobKind::convert, take_job_operands, run_job},
    CommandRow{"job", job_command, "CD", "[the options of scan and convert] [--diz]",
               "scan, then convert when the scan went through", Arguments::What::job, JobKind::job,
               take_job_operands, run_job},
    CommandRow{"shelf", shelf_command, "DISC...", "",
               "a job on each disc (image file or folder, NAME=PATH to name it),\n"
               "several at once, the options decided from each disc's own files",
               Arguments::What::shelf, JobKind::job, take_discs, run_shelf},
};

}  // namespace

// The spans and the row pointers below refer to constant arrays of static storage, so callers may
// keep them for the whole run.
std::span<const CommandRow> command_rows() { return commands; }
std::span<const OptionRow> option_rows() { return options; }

// Matches the whole name, case included: "Scan" finds nothing.
const CommandRow* find_command(std::string_view name) {
  for (const CommandRow& row : commands) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

const CommandRow* command_of(const Arguments& a) { return a.command; }

}  // namespace vlm::cli
