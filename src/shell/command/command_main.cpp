/*
 * Turns the arguments into one action and its exit status: help, version and usage errors are
 * answered on the spot, while jobs and shelves go to the run function of their command's row.
 * Whatever was run, a failed standard output is reported afterwards on standard error.
 */
#include "shell/command/command_main.h"

#include <cerrno>

#include "dos/reasons.h"
#include "shell/command/command_line.h"
#include "shell/command/command_table.h"

namespace vlm::cli {

namespace {

int run_parsed(Host& host, const Arguments& parsed) {
  switch (parsed.what) {
    case Arguments::What::help:
      host.out(help_text());
      return host.out_failed() ? status_failed : 0;
    case Arguments::What::version:
      host.out(version_text());
      return host.out_failed() ? status_failed : 0;
    case Arguments::What::usage_error:
      host.err("velmora: " + parsed.error + "\n" + std::string(usage_text()));
      return status_usage;
    case Arguments::What::shelf:
    case Arguments::What::job:
      break;
  }
  // The pointer is set whenever this is reached: parse_arguments gives a job or shelf outcome only
  // together with the row it found.
  return parsed.command->run(host, parsed);
}

}  // namespace

int run_command_line(Host& host, std::span<const std::string> args) {
  const int status = run_parsed(host, parse_arguments(args));
  // Said once, however many lines were lost: the status alone would leave
  // a script reading the summary lines without a clue.
  if (host.out_failed()) {
    const int error = host.out_errno();
    host.err("velmora: standard output could not be written: " +
             (error == EBADF ? std::string("not open for writing") : dos::reason_text(dos::Failure{-1, error})) + "\n");
  }
  return status;
}

}  // namespace vlm::cli
