#include "shell/command/command_job.h"

#include <optional>

#include "convert/dialect_decision.h"
#include "convert/scan_and_convert.h"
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

// The caller's conversion report, asked for when the conversion first
// says something (its start), and passed every call.
class LateConversionReport : public ConversionReport {
 public:
  LateConversionReport(JobExtras& extras, ConversionReport& own) : extras_(extras), own_(own) {}
  void tick() override { inner().tick(); }
  OpenAnswer open_failed(OpenFailure what, const std::string& path,
                         const std::optional<dos::Failure>& reason) override {
    return inner().open_failed(what, path, reason);
  }
  void held_elsewhere(const std::string& path) override { inner().held_elsewhere(path); }
  void script_file(const std::string& path, const std::string& name) override { inner().script_file(path, name); }
  void script_opened() override { inner().script_opened(); }
  void directory(const std::string& tag, const std::string& path) override { inner().directory(tag, path); }
  void entry(const EntryEvent& entry) override { inner().entry(entry); }
  void skipped(SkipReason why, const std::string& what, const dos::Failure& failure) override {
    inner().skipped(why, what, failure);
  }
  void options_decided(const OptionTally& tally) override { inner().options_decided(tally); }
  void finished(const std::optional<RunFailure>& failure) override { inner().finished(failure); }
  void repaired(const std::string& line) override { inner().repaired(line); }

 private:
  ConversionReport& inner() {
    if (inner_ == nullptr) inner_ = &extras_.conversion_report(own_);
    return *inner_;
  }
  JobExtras& extras_;
  ConversionReport& own_;
  ConversionReport* inner_ = nullptr;
};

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
        // The description files the DIZ pass writes are named in the
        // directory file only once the scan is over, and a drive the
        // conversion cannot use is said before it; both take the two passes.
        if (!job_.diz && dos::drive_usable(cdrom_drive(job_))) return scan_and_convert_in_one();
        const Outcome scanned = scan();
        if (scanned == Outcome::failed) return scanned;
        const Outcome converted = convert();
        if (converted == Outcome::failed) return converted;
        return scanned == Outcome::skipped ? Outcome::skipped : converted;
      }
    }
    return Outcome::failed;
  }

  ScanJob scan_job_of_request() {
    ScanJob job = scan_job(job_.cd_name, job_.script_name);
    job.cdrom_drive = cdrom_drive(job_);
    if (job_.descr_name) job.descr_name = *job_.descr_name;
    script_dos_path_ = join_dos_path(slot_text(dir_settings.script_dir), job_.script_name);
    return job;
  }

  Outcome scan() {
    progress_.phase("scan");
    ScanJob job = scan_job_of_request();
    CommandScanReport report(progress_, unusable_, job.cdrom_drive);
    if (job_.diz) return scan_with_diz(job, report);
    const Outcome scanned = outcome_of(scan_cd(job, extras_.scan_report(report)));
    return nothing_listed(scanned, job, report.listed_count());
  }

  // The scan hands each directory to the conversion as it lists it, so the
  // disc is walked once; the files come out as from the two passes.
  Outcome scan_and_convert_in_one() {
    progress_.phase("job");
    const ScanJob scan = scan_job_of_request();
    CommandScanReport scan_report(progress_, unusable_, scan.cdrom_drive);
    scan_report.leave_count_to_conversion();
    ConversionJob conversion = conversion_job_of_request();
    CommandConversionReport report(progress_, job_.continue_on_failed_open, script_dos_path_);
    // Asked for only when the conversion begins: a disc whose scan never
    // got to its walk had no conversion.
    LateConversionReport late(extras_, report);
    const ScanAndConvertOutcome outcome =
        scan_and_convert(scan, conversion, extras_.scan_report(scan_report), late);
    const Outcome scanned = nothing_listed(outcome_of(outcome.scan), scan, scan_report.listed_count());
    if (scanned == Outcome::failed || !outcome.conversion) return Outcome::failed;
    if (report.open_failed_once()) return Outcome::failed;
    const Outcome converted = outcome_of(*outcome.conversion);
    if (converted == Outcome::failed) return converted;
    return scanned == Outcome::skipped ? Outcome::skipped : converted;
  }

  // A scan that went through without a single directory listed leaves a
  // directory file that converts to nothing, which the screens call
  // success; the usual cause is the wrong folder as the disc, or a disc
  // whose lists have another name. That is said, and the job is skipped.
  Outcome nothing_listed(Outcome scanned, const ScanJob& job, int listed) {
    if (scanned == Outcome::failed || listed != 0) return scanned;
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
    Outcome scanned = outcome_of(scan_cd(job, extras_.scan_report(report)));
    scanned = nothing_listed(scanned, job, report.listed_count());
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

  // The conversion the request asks for, as a caller settles it.
  ConversionJob conversion_job_of_request() {
    ConversionJob job = conversion_job(job_.cd_name, job_.keep_date_stamps.value_or(true) ? 0 : 1,
                                       job_.length_column.value_or(true) ? 1 : 0);
    job.auto_length_column = !job_.length_column.has_value();
    job.auto_date_stamps = !job_.keep_date_stamps.has_value();
    job.join_continuations = job_.join_continuations;
    job.cdrom_drive = cdrom_drive(job_);
    if (job_.descr_name) job.descr_name = *job_.descr_name;
    extras_.converting(job);
    return job;
  }

  Outcome convert() {
    progress_.phase("convert");
    // A job's directories are those converted; what its scan left out stays
    // counted as skipped.
    progress_.counts().directories = 0;
    ConversionJob job = conversion_job_of_request();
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
