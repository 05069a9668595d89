#include "shell/command/command_line.h"

#include <functional>
#include <vector>

#include "dos/confinement_mode.h"
#include "shell/command/command_table.h"

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "unknown"
#endif

namespace vlm::cli {

namespace {

// The usage's lines stop short of this width; a longer one goes on below,
// under the command's name.
constexpr std::size_t usage_width = 80;
constexpr std::string_view usage_indent = "                       ";
constexpr std::string_view help_tail =
    "\n"
    "Each job ends with one tab-separated line on standard output: CD name,\n"
    "directories, entries, skipped, script file, outcome. Exit status: 0 done,\n"
    "1 done with something skipped, 2 failed, 64 usage error, 128+N on signal N.\n"
    "See velmora(1).\n";

Arguments refused(std::string error) {
  Arguments a;
  a.what = Arguments::What::usage_error;
  a.error = std::move(error);
  return a;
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

bool named(const OptionRow& row, std::string_view name) {
  return row.name == name || (!row.alias.empty() && row.alias == name);
}

// The commands that ask for the same as `command`.
CommandSet kind_of(const CommandRow& command) {
  CommandSet set = 0;
  for (const CommandRow& row : command_rows()) {
    if (row.what == command.what) set |= row.bit;
  }
  return set;
}

// Takes the option at args[i] (moving i past a value it takes) for
// `command`; returns why it is refused, or nothing.
std::string take_option(const CommandRow& command, Arguments& a, std::span<const std::string> args,
                        std::size_t& i) {
  const std::string& arg = args[i];
  // A long option's value may follow an '='; a short one's follows at once.
  const std::string_view name = std::string_view(arg).substr(0, arg.starts_with("--") ? arg.find('=') : 2);
  const OptionRow* found = nullptr;
  const OptionRow* elsewhere = nullptr;
  for (const OptionRow& row : option_rows()) {
    if (!named(row, name)) continue;
    if ((row.commands & command.bit) != 0) {
      found = &row;
      break;
    }
    if (elsewhere == nullptr || (row.commands & kind_of(command)) != 0) elsewhere = &row;
  }
  if (found == nullptr) {
    if (elsewhere != nullptr && (elsewhere->commands & kind_of(command)) != 0) {
      return std::string(name) + " is not an option of " + std::string(command.name);
    }
    std::string refusal = "unknown option '" + std::string(name) + "'";
    if (elsewhere != nullptr && !elsewhere->unknown_note.empty()) refusal += ": " + std::string(elsewhere->unknown_note);
    return refusal;
  }
  if (found->value.empty()) {
    if (name.size() != arg.size()) return std::string(name) + " takes no value";
    return found->apply(a, name, {});
  }
  std::string error;
  const std::optional<std::string> value = option_value(args, i, name.size(), error);
  if (!value) return error;
  return found->apply(a, name, *value);
}

// Adds `words` to the usage `out`, each after a blank, starting a line of
// its own under the command's name where the line would grow too long.
void add_usage_words(std::string& out, std::size_t& line_start, std::string_view word) {
  if (out.size() - line_start + 1 + word.size() >= usage_width) {
    out += "\n";
    line_start = out.size();
    out += usage_indent;
  } else {
    out += ' ';
  }
  out += word;
}

std::string make_usage() {
  std::string out = "usage: velmora                     the full-screen program\n";
  for (const CommandRow& command : command_rows()) {
    std::size_t line_start = out.size();
    out += "       velmora ";
    out += command.name;
    add_usage_words(out, line_start, command.operands);
    if (!command.synopsis.empty()) {
      add_usage_words(out, line_start, command.synopsis);
    } else {
      for (const OptionRow& row : option_rows()) {
        if ((row.commands & command.bit) == 0) continue;
        std::string word = "[" + std::string(row.name);
        if (!row.value.empty()) word += " " + std::string(row.value);
        add_usage_words(out, line_start, word + "]");
      }
    }
    out += "\n";
  }
  out += "       velmora -h|--help | -V|--version\n";
  return out;
}

// `text`'s lines, the first after `first`, the others after `indent` blanks.
void add_lines(std::string& out, std::string first, std::string_view text, std::size_t indent) {
  out += first;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (start > 0) out.append(indent, ' ');
    out += text.substr(start, end - start);
    out += "\n";
    start = end + 1;
  }
}

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The help's descriptions of the options: those of the jobs first, then
// the others.
void add_option_help(std::string& out) {
  CommandSet jobs = 0;
  for (const CommandRow& command : command_rows()) {
    if (command.what == Arguments::What::job) jobs |= command.bit;
  }
  constexpr std::size_t column = 28;
  for (bool of_jobs : {true, false}) {
    for (const OptionRow& row : option_rows()) {
      if (row.help.empty() || ((row.commands & jobs) != 0) != of_jobs) continue;
      std::string head = "  " + std::string(row.name);
      if (!row.value.empty()) head += " " + std::string(row.value);
      if (!row.alias.empty()) {
        head += ", " + std::string(row.alias);
        if (!row.value.empty()) head += " " + std::string(row.value);
      }
      if (head.size() + 2 > column) {
        out += head + "\n";
        head.clear();
      }
      add_lines(out, padded(head, column), row.help, column);
    }
  }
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
  if (first == "--version" || first == "-V") {
    if (args.size() > 1) return refused(first + " takes no further arguments");
    Arguments a;
    a.what = Arguments::What::version;
    return a;
  }
  const CommandRow* command = find_command(first);
  if (command == nullptr) {
    if (first.starts_with('-')) return refused("unknown option '" + first + "'");
    return refused("unknown command '" + first + "'");
  }

  Arguments a;
  a.what = command->what;
  a.command = command;
  a.job.kind = command->kind;
  // Operands are collected in order, "--" ends the options, and -h or
  // --help anywhere asks for help.
  std::vector<std::string> operands;
  bool options_end = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_end || !arg.starts_with('-') || arg == "-") {
      operands.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "-h" || arg == "--help") {
      Arguments help;
      help.what = Arguments::What::help;
      return help;
    } else if (std::string error = take_option(*command, a, args, i); !error.empty()) {
      return refused(std::move(error));
    }
  }
  if (std::string error = command->take_operands(a, operands); !error.empty()) return refused(std::move(error));
  return a;
}

std::string_view usage_text() {
  static const std::string usage = make_usage();
  return usage;
}

std::string help_text() {
  std::string out(usage_text());
  out +=
      "\n"
      "Without arguments velmora is the full-screen program. With a command it\n"
      "runs that job unattended, on the same home (VELMORA, else the current\n"
      "directory), settings files and working files, and writes the same bytes.\n"
      "\n";
  for (const CommandRow& command : command_rows()) {
    add_lines(out, "  " + padded(std::string(command.name), 11), command.summary, 13);
  }
  out += "\n";
  add_option_help(out);
  out += help_tail;
  return out;
}

std::string version_text() {
  std::string text = "velmora " VELMORA_VERSION "\n";
  text += dos::confinement_mode();
  text += '\n';
  return text;
}

}  // namespace vlm::cli
