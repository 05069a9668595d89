#include "shell/command/command_job.h"

#include <optional>

#include "convert/dialect_decision.h"
#include "diz/diz_pass.h"
#include "dos/directory.h"
#include "dos/drive_binding.h"
#include "dos/drive_info.h"
#include "dos/paths.h"
#include "platform/platform.h"
#include "scan/alternate_rewrite.h"
#include "scan/directory_file.h"
#include "settings/dir_settings.h"
#include "settings/setup/settings_files.h"
#include "shell/command/command_main.h"
#include "shell/command/command_progress.h"
#include "shell/command/command_reports.h"
#include "shell/home.h"

namespace vlm::cli {

namespace {

enum class Outcome { ok, skipped, failed, interrupted };

std::string_view outcome_word(Outcome o) {
  switch (o) {
    case Outcome::ok: return "ok";
    case Outcome::skipped: return "skipped";
    case Outcome::failed: return "failed";
    case Outcome::interrupted: return "interrupted";
  }
  return "failed";
}

Outcome outcome_of(const JobOutcome& o) {
  if (o.end != JobEnd::finished) return Outcome::failed;
  return o.skipped ? Outcome::skipped : Outcome::ok;
}

std::string host_path(const std::string& dos_path) {
  if (dos_path.empty()) return "";
  return dos::resolve(dos_path).value_or(dos_path);
}

class JobRun {
 public:
  JobRun(Host& host, const JobRequest& job, JobExtras& extras)
      : host_(host), job_(job), extras_(extras), progress_(host, job.cd_name, job.quiet) {
    progress_.divert_notes([this](std::string_view line) { return extras_.note(line); });
  }

  int run() {
    Outcome outcome = Outcome::failed;
    int status = status_failed;
    try {
      outcome = execute();
      status = outcome == Outcome::ok ? 0 : outcome == Outcome::skipped ? status_skipped : status_failed;
    } catch (const Terminated& t) {
      outcome = Outcome::interrupted;
      status = signal_status(t.signal_number);
    }
    progress_.done();
    const Counts& c = progress_.counts();
    std::string outcome_field(outcome_word(outcome));
    // Why at once, where the word alone would send the operator to the notes.
    if (outcome == Outcome::failed && !unusable_.empty()) outcome_field += ": " + unusable_;
    const std::string summary =
        summary_line({job_.cd_name, c.directories, c.entries, c.skipped, host_path(script_dos_path_), outcome_field});
    if (!extras_.summary(summary)) host_.out(summary + "\n");
    // A signal that came after the last check still ends the job with its status.
    if (const int sig = host_.pending_signal(); sig != 0 && outcome != Outcome::interrupted) status = signal_status(sig);
    if (host_.out_failed() && status < 128) status = status_failed;
    return status;
  }

 private:
  Outcome execute() {
    switch (job_.kind) {
      case JobKind::scan: return scan();
      case JobKind::alternate: return alternate();
      case JobKind::convert: return convert();
      case JobKind::job: {
        const Outcome scanned = scan();
        if (scanned == Outcome::failed) return scanned;
        const Outcome converted = convert();
        if (converted == Outcome::failed) return converted;
        return scanned == Outcome::skipped ? Outcome::skipped : converted;
      }
    }
    return Outcome::failed;
  }

  Outcome scan() {
    progress_.phase("scan");
    ScanJob job = scan_job(job_.cd_name, job_.script_name);
    job.cdrom_drive = cdrom_drive(job_);
    if (job_.descr_name) job.descr_name = *job_.descr_name;
    script_dos_path_ = join_dos_path(slot_text(dir_settings.script_dir), job_.script_name);
    CommandScanReport report(progress_, unusable_, job.cdrom_drive);
    if (job_.diz) return scan_with_diz(job, report);
    return nothing_listed(outcome_of(scan_cd(job, extras_.scan_report(report))), job);
  }

  // A scan that went through without a single directory listed leaves a
  // directory file that converts to nothing, which the screens call
  // success; the usual cause is the wrong folder as the disc, or a disc
  // whose lists have another name. That is said, and the job is skipped.
  Outcome nothing_listed(Outcome scanned, const ScanJob& job) {
    if (scanned == Outcome::failed || progress_.counts().directories != 0) return scanned;
    ++progress_.counts().skipped;
    progress_.note("no directory of " + job.cdrom_drive + " holds a description file " + job.descr_name +
                       ": is it the disc's root, or are its lists named otherwise (--descr-name)?",
                   true);
    return Outcome::skipped;
  }

  // The scan writes the description files of the home's DIZ folder as it
  // walks; then the directory file is rewritten to name them. Always from
  // the scan's own file, so a second run never rewrites it twice.
  Outcome scan_with_diz(ScanJob& job, CommandScanReport& report) {
    CommandDizReport diz_report(progress_);
    diz::DizPassJob pass_job;
    pass_job.cd = job_.cd_name;
    pass_job.descr_name = job.descr_name;
    pass_job.length_column = job_.length_column;
    diz::DizPass pass(std::move(pass_job), extras_.diz_report(diz_report));
    if (!pass.prepare()) return Outcome::failed;
    job.visitor = &pass;
    const Outcome scanned = nothing_listed(outcome_of(scan_cd(job, extras_.scan_report(report))), job);
    if (scanned != Outcome::failed) pass.finish();
    diz_report.finish();
    if (scanned == Outcome::failed || pass.failed()) return Outcome::failed;
    progress_.phase("alternate");
    // The rewrite counts the lines it writes; they are the scan's again.
    const auto listed = progress_.counts().directories;
    CommandRewriteReport rewrite(progress_);
    const RewriteJob to_diz = rewrite_job(job_.cd_name, diz::diz_folder(job_.cd_name));
    const Outcome rewritten = outcome_of(rewrite_alternate(to_diz, rewrite));
    progress_.counts().directories = listed;
    return rewritten == Outcome::failed ? rewritten : scanned;
  }

  Outcome alternate() {
    progress_.phase("alternate");
    CommandRewriteReport report(progress_);
    const Outcome outcome = outcome_of(rewrite_alternate(rewrite_job(job_.cd_name, job_.alternate_path), report));
    if (!report.script_name().empty()) {
      script_dos_path_ = join_dos_path(slot_text(dir_settings.script_dir), report.script_name());
    }
    return outcome;
  }

  Outcome convert() {
    progress_.phase("convert");
    // A job's directories are those converted; what its scan left out stays
    // counted as skipped.
    progress_.counts().directories = 0;
    ConversionJob job = conversion_job(job_.cd_name, job_.keep_date_stamps.value_or(true) ? 0 : 1,
                                       job_.length_column.value_or(true) ? 1 : 0);
    job.auto_length_column = !job_.length_column.has_value();
    job.auto_date_stamps = !job_.keep_date_stamps.has_value();
    job.join_continuations = job_.join_continuations;
    job.cdrom_drive = cdrom_drive(job_);
    if (job_.descr_name) job.descr_name = *job_.descr_name;
    extras_.converting(job);
    if (!job_.quiet) progress_.counts().directories_total = count_directory_lines(job).value_or(0);
    // A CD-ROM drive that cannot be used fails the job, though the run
    // goes through as the screens' does, every directory skipped.
    const bool unusable = !dos::drive_usable(job.cdrom_drive);
    if (unusable) {
      unusable_ = unusable_drive_reason(job.cdrom_drive);
      progress_.note(unusable_drive_note(job.cdrom_drive, unusable_), true);
    }
    CommandConversionReport report(progress_, job_.continue_on_failed_open, script_dos_path_);
    const JobOutcome outcome = convert_cd(job, extras_.conversion_report(report));
    if (report.open_failed_once() || unusable) return Outcome::failed;
    return outcome_of(outcome);
  }

  Host& host_;
  const JobRequest& job_;
  JobExtras& extras_;
  Progress progress_;
  std::string script_dos_path_;
  std::string unusable_;  // why the CD-ROM drive cannot be used, when it cannot
};

}  // namespace

// The CD-ROM drive of this run: the one given, else the setting, else D:.
std::string cdrom_drive(const JobRequest& job) {
  if (job.letter) return *job.letter;
  const std::string setting = slot_text(dir_settings.cdrom_drive);
  if (setting.empty() || setting[0] == ' ') return "D:";
  return setting;
}

// A relative --disc is taken from the current directory, not from the home
// that relative host paths of the file layer resolve against.
std::string absolute_host_path(const std::string& path) {
  if (path.starts_with('/')) return path;
  std::string cwd = platform().current_directory();
  if (!cwd.ends_with('/')) cwd += '/';
  return cwd + path;
}


int run_job_command(Host& host, const JobRequest& job) {
  if (const std::string refusal = set_up_home(); !refusal.empty()) {
    host.err("velmora: " + refusal + "\n");
    return status_usage;
  }
  // Created with their defaults when missing, exactly as at start-up; a
  // refusal has said why on standard error.
  if (load_settings(RefusalWording::with_reason) != 0) {
    // The job did not start; its summary line still says so.
    host.out(summary_line({job.cd_name, 0, 0, 0, "", "failed"}) + "\n");
    return status_failed;
  }
  // The disc is the CD-ROM drive for this run only; drives/ is not touched.
  std::optional<dos::DriveBinding> disc;
  if (job.disc) disc.emplace(dos::bind_drive(cdrom_drive(job)[0], absolute_host_path(*job.disc)));
  return run_one_job(host, job);
}

int run_one_job(Host& host, const JobRequest& job, JobExtras* extras) {
  JobExtras none;
  JobRun run(host, job, extras != nullptr ? *extras : none);
  return run.run();
}

}  // namespace vlm::cli
