#include "shell/command/command_main.h"

#include "shell/command/command_line.h"
#include "shell/command/command_table.h"

namespace vlm::cli {

int run_command_line(Host& host, std::span<const std::string> args) {
  const Arguments parsed = parse_arguments(args);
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
  return parsed.command->run(host, parsed);
}

}  // namespace vlm::cli
