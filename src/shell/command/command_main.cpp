#include "shell/command/command_main.h"

#include "shell/command/command_line.h"
#include "shell/command/command_table.h"

namespace vlm::cli {

int run_command_line(CommandPlatform& host, std::span<const std::string> args) {
  const Arguments parsed = parse_arguments(args);
  switch (parsed.what) {
    case Arguments::What::help:
      host.write_out(help_text());
      return host.stdout_failed() ? status_failed : 0;
    case Arguments::What::version:
      host.write_out(version_text());
      return host.stdout_failed() ? status_failed : 0;
    case Arguments::What::usage_error:
      host.write_err("velmora: " + parsed.error + "\n" + std::string(usage_text()));
      return status_usage;
    case Arguments::What::shelf:
    case Arguments::What::job:
      break;
  }
  return parsed.command->run(host, parsed);
}

}  // namespace vlm::cli
