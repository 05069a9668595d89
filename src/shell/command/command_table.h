#pragma once
// The command line's commands, one row each, and their options, one row
// each. The usage, the help and every check of the arguments come from
// these rows: a new option is one row of option_rows() (and the field of the
// request it sets), a new command one row of command_rows().
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command_host.h"
#include "shell/command/command_line.h"

namespace vlm::cli {

// The commands an option belongs to, one bit per command.
using CommandSet = unsigned;
inline constexpr CommandSet scan_command = 1;
inline constexpr CommandSet alternate_command = 2;
inline constexpr CommandSet convert_command = 4;
inline constexpr CommandSet job_command = 8;
inline constexpr CommandSet shelf_command = 16;

struct OptionRow {
  // "--name", or "-x", whose value may follow it at once ("-j4").
  std::string_view name;
  // Another name for it (the short form of a long option, the long form of
  // a short one), shown beside it in the help only; may be empty.
  std::string_view alias;
  // Its value as the usage and the help show it ("NAME", "yes|no"); empty
  // when it takes none.
  std::string_view value;
  // Its description in the help, lines separated by '\n'; empty: the option
  // is described by another row of the same name.
  std::string_view help;
  CommandSet commands;
  // Takes the option into `a` (`value` is empty when it takes none);
  // returns why it is refused, or nothing.
  std::string (*apply)(Arguments& a, std::string_view name, std::string_view value);
  // Said after "unknown option" to a command of another kind.
  std::string_view unknown_note = {};
};

struct CommandRow {
  std::string_view name;
  CommandSet bit;
  // The operands as the usage shows them ("CD", "DISC...").
  std::string_view operands;
  // Shown in the usage instead of its options; empty: its options.
  std::string_view synopsis;
  // Its description in the help's list of commands, lines separated by '\n'.
  std::string_view summary;
  // What it asks for: a job (of `kind`) or a shelf. Commands that ask for
  // the same are of one kind: an option of one of them is "not an option"
  // of another, where it is unknown to a command of another kind.
  Arguments::What what;
  JobKind kind;
  // Checks the operands, in order, into `a`; returns why they are refused,
  // or nothing.
  std::string (*take_operands)(Arguments& a, const std::vector<std::string>& operands);
  // Runs what `a` asks for; returns the exit status.
  int (*run)(Host& host, const Arguments& a);
};

std::span<const CommandRow> command_rows();
std::span<const OptionRow> option_rows();

// The row of a command by its name; nullptr when there is none.
const CommandRow* find_command(std::string_view name);
// The command that asked for what `a` holds; nullptr for help, version and
// a usage error.
const CommandRow* command_of(const Arguments& a);

}  // namespace vlm::cli
