#include "shell/command/command_main.h"

#include <optional>

#include "convert/conversion.h"
#include "dos/drive_binding.h"
#include "dos/files.h"
#include "dos/paths.h"
#include "platform/platform.h"
#include "scan/alternate_rewrite.h"
#include "scan/directory_scan.h"
#include "settings/app_state.h"
#include "settings/dir_settings.h"
#include "settings/directory_file.h"
#include "settings/settings_files.h"
#include "shell/command/command_job.h"
#include "shell/command/command_line.h"
#include "shell/home.h"
#include "shell/shelf/shelf_command.h"

namespace vlm::cli {

namespace {

int run_job(CommandPlatform& host, const JobRequest& job) {
  set_up_home();
  // Created with their defaults when missing, exactly as at start-up; a
  // refusal has said why on standard error.
  if (load_settings() != 0) {
    // The job did not start; its summary line still says so.
    host.write_out(job.cd_name + "\t0\t0\t0\t\tfailed\n");
    return status_failed;
  }
  // The disc is the CD-ROM drive for this run only; drives/ is not touched.
  std::optional<dos::DriveBinding> disc;
  if (job.disc) disc.emplace(dos::bind_drive(cdrom_drive(job)[0], absolute_host_path(*job.disc)));
  return run_one_job(host, job);
}

}  // namespace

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
      return run_shelf_command(host, parsed.shelf);
    case Arguments::What::job:
      break;
  }
  return run_job(host, parsed.job);
}

}  // namespace vlm::cli
