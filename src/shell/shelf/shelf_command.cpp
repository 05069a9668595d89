#include "shell/shelf/shelf_command.h"

#include <algorithm>
#include <optional>

#include "dos/append_journal.h"
#include "dos/drive_binding.h"
#include "dos/files.h"
#include "platform/host_services.h"
#include "scan/directory_file.h"
#include "settings/dir_settings.h"
#include "settings/setup/settings_files.h"
#include "shell/command/command_job.h"
#include "shell/command/command_main.h"
#include "shell/command/command_reports.h"
#include "shell/home.h"
#include "shell/shelf/shelf_findings.h"
#include "shell/shelf/shelf_messages.h"
#include "shell/shelf/shelf_run.h"

namespace vlm::cli {

namespace {

// A disc's progress goes to the shelf at most this often.
constexpr std::int64_t progress_interval_ms = 200;

// Where the field of a tab-separated line begins (counting from 0), or npos.
std::size_t nth_field_start(const std::string& line, int n) {
  std::size_t at = 0;
  for (int i = 0; i < n && at != std::string::npos; ++i) {
    at = line.find('\t', at);
    if (at != std::string::npos) ++at;
  }
  return at;
}

// "length-column yes", and for an option decided per description file how
// many went the way most did: "length-column yes (auto: 12 of 14 files)".
// A conversion cut short before it could say is "length-column auto".
std::string choice_field(std::string_view option, std::string_view yes, std::string_view no,
                         std::optional<bool> fixed, const std::optional<OptionTally>& tally,
                         std::size_t OptionTally::*yes_count) {
  if (fixed) return std::string(option) + " " + std::string(*fixed ? yes : no);
  if (!tally) return std::string(option) + " auto";
  const std::size_t files = tally->files;
  const std::size_t yes_files = (*tally).*yes_count;
  const bool most = yes_files * 2 > files;
  return std::string(option) + " " + std::string(most ? yes : no) + " (auto: " +
         std::to_string(most ? yes_files : files - yes_files) + " of " + std::to_string(files) +
         (files == 1 ? " file)" : " files)");
}

// Passes every call on and tells the shelf how many entries are written.
class EntryCount : public ForwardingConversionReport {
 public:
  EntryCount(ConversionReport& inner, ParentChannel& channel, Host& host)
      : ForwardingConversionReport(inner), channel_(channel), host_(host) {}
  void script_opened() override {
    opened_ = true;
    inner_.script_opened();
  }
  void entry(const EntryEvent& entry) override {
    inner_.entry(entry);
    ++entries_;
    const std::int64_t now = host_.now_ms();
    if (now - last_sent_ms_ < progress_interval_ms) return;
    last_sent_ms_ = now;
    channel_.send(shelf::encode_progress(entries_));
  }
  void options_decided(const OptionTally& tally) override {
    tally_ = tally;
    inner_.options_decided(tally);
  }
  void finished(const std::optional<RunFailure>& failure) override {
    channel_.send(shelf::encode_progress(entries_));
    appended_ = opened_ && (!failure || !failure->not_appended);
    inner_.finished(failure);
  }
  // The run finished and kept what it appended.
  bool appended() const { return appended_; }

  // How the options went; nothing when the conversion did not get as far
  // as to say.
  const std::optional<OptionTally>& tally() const { return tally_; }

 private:
  ParentChannel& channel_;
  Host& host_;
  long long entries_ = 0;
  std::int64_t last_sent_ms_ = 0;
  bool opened_ = false;
  bool appended_ = false;
  std::optional<OptionTally> tally_;
};

// What the shelf adds to a disc's job: findings and progress for the
// parent, the options decided from the disc, the script file replaced or
// its lines counted, and the summary line with all of that.
class DiscExtras : public JobExtras, public shelf::FindingSink {
 public:
  DiscExtras(Host& host, const ShelfRequest& request, ParentChannel& channel, std::string drive)
      : host_(host), request_(request), channel_(channel), drive_(std::move(drive)) {}

  ScanReport& scan_report(ScanReport& report) override { return scan_.emplace(report, *this, drive_); }
  ConversionReport& conversion_report(ConversionReport& report) override {
    return conversion_.emplace(count_.emplace(report, channel_, host_), *this);
  }
  diz::DizReport& diz_report(diz::DizReport& report) override { return diz_.emplace(report, *this); }
  void found(shelf::Finding what, const std::string& dos_path) override {
    channel_.send(shelf::encode_finding(what, dos_path));
  }

  void converting(ConversionJob& job) override {
    job.filelength_mode = request_.length_column.value_or(true) ? 1 : 0;
    job.date_stamps_mode = request_.keep_date_stamps.value_or(true) ? 0 : 1;
    job.auto_length_column = !request_.length_column;
    job.auto_date_stamps = !request_.keep_date_stamps;
    job.join_continuations = request_.join_continuations;
    const std::string script = join_dos_path(job.script_dir, job.cd + ".BBS");
    const std::optional<long long> lines = count_file_lines(script);
    if (!lines) {
      script_field_ = "new";
    } else if (request_.fresh) {
      script_field_ = "replaced";
    } else {
      script_field_ = "appended to " + std::to_string(*lines) + (*lines == 1 ? " line" : " lines");
    }
    job.replace_outputs = request_.fresh;
  }

  bool note(std::string_view line) override {
    if (first_note_.empty()) first_note_ = std::string(line);
    channel_.send(shelf::encode_note(line));
    return true;
  }

  bool summary(const std::string& line) override {
    // "failed: <why>" when the disc could not be used at all.
    const std::size_t outcome = nth_field_start(line, 5);
    if (outcome != std::string::npos && line.compare(outcome, 8, "failed: ") == 0) unusable_ = line.substr(outcome + 8);
    // A conversion that failed or was stopped put everything back.
    if (!script_field_.empty() && !(count_ && count_->appended())) script_field_ = "nothing appended";
    // A disc whose conversion never ran chose nothing.
    if (!count_) {
      channel_.send(shelf::encode_summary(line + "\t\t\t" + script_field_));
      return true;
    }
    const std::optional<OptionTally>& tally = count_->tally();
    const std::string length =
        choice_field("length-column", "yes", "no", request_.length_column, tally, &OptionTally::length_column);
    const std::optional<bool> strip =
        request_.keep_date_stamps ? std::optional<bool>(!*request_.keep_date_stamps) : std::nullopt;
    const std::string stamps = choice_field("date-stamps", "strip", "keep", strip, tally, &OptionTally::strip_dates);
    // The report says how the options decided per file went.
    std::string decided;
    if (!request_.length_column) decided = length;
    if (!request_.keep_date_stamps) decided += (decided.empty() ? "" : "\t") + stamps;
    if (tally && !decided.empty()) channel_.send(shelf::encode_options(decided));
    channel_.send(shelf::encode_summary(line + "\t" + length + "\t" + stamps + "\t" + script_field_));
    return true;
  }

  const std::string& first_note() const { return first_note_; }
  // Why the disc could not be used, when that failed the job.
  const std::string& unusable() const { return unusable_; }

 private:
  Host& host_;
  const ShelfRequest& request_;
  ParentChannel& channel_;
  std::string drive_;
  std::optional<shelf::ScanFindings> scan_;
  std::optional<EntryCount> count_;
  std::optional<shelf::ConversionFindings> conversion_;
  std::optional<shelf::DizFindings> diz_;
  std::string script_field_;
  std::string first_note_;
  std::string unusable_;
};

// In the disc's own process: the disc is the CD-ROM drive, then the job.
int run_disc(Host& host, const ShelfRequest& request, std::size_t index, ParentChannel& channel) {
  const shelf::Disc& disc = request.discs[index];
  JobRequest job;
  job.kind = JobKind::job;
  job.cd_name = disc.cd;
  job.script_name = disc.cd + ".BBS";
  job.disc = disc.path;
  job.letter = request.letter;
  job.descr_name = request.descr_name;
  job.quiet = true;
  job.diz = request.diz;
  job.length_column = request.length_column;
  job.keep_date_stamps = request.keep_date_stamps;
  const std::string drive = cdrom_drive(job);
  dos::DriveBinding binding = dos::bind_drive(drive[0], absolute_host_path(disc.path));
  DiscExtras extras(host, request, channel, drive);
  const int status = run_one_job(host, job, &extras);
  if (status == status_failed && !extras.unusable().empty()) {
    // The report names the disc and where it lies already.
    channel.send(shelf::encode_failure(extras.unusable()));
  } else if (status == status_failed) {
    // The note reads "velmora: CD: why"; the report names the disc itself.
    std::string why = extras.first_note();
    const std::string prefix = "velmora: " + disc.cd + ": ";
    if (why.starts_with(prefix)) why.erase(0, prefix.size());
    channel.send(shelf::encode_failure(why.empty() ? "the job failed" : why));
  } else if (status >= 128) {
    channel.send(shelf::encode_failure("interrupted"));
  }
  return status;
}

// A shelf run again on the same discs would append each disc's whole
// conversion a second time, and a BBS would list every file twice: without
// --append or --fresh a shelf whose script files or lists already hold
// lines is refused before anything is written. Why, or "".
std::string doubling_refusal(const ShelfRequest& request) {
  if (request.append || request.fresh) return {};
  peek_dir_settings();
  const std::string script_dir = slot_text(dir_settings.script_dir);
  std::string holding;
  std::size_t count = 0;
  for (const shelf::Disc& disc : request.discs) {
    for (const char* ext : {".BBS", ".ALL"}) {
      if (dos::regular_file_length(join_dos_path(script_dir, disc.cd + ext)).value_or(0) > 0) {
        holding += (count++ == 0 ? "" : ", ") + disc.cd;
        break;
      }
    }
  }
  if (count == 0) return {};
  return "shelf: the script file or list of " + holding + (count == 1 ? " already holds" : " already hold") +
         " lines; --append adds this run to them, --fresh replaces them";
}

}  // namespace

int run_shelf_command(Host& host, const ShelfRequest& request) {
  if (const std::string refusal = set_up_home(); !refusal.empty()) {
    host.err("velmora: " + refusal + "\n");
    return status_usage;
  }
  // What a killed run left is put back before the script files are looked
  // at: its lines are no earlier run to double, nor lines to count.
  peek_dir_settings();
  for (const std::string& line : dos::repair_interrupted_appends(slot_text(dir_settings.script_dir))) {
    host.err("velmora: shelf: " + line + "\n");
  }
  if (const std::string refusal = doubling_refusal(request); !refusal.empty()) {
    host.err("velmora: " + refusal + "\n");
    return status_usage;
  }
  // Created once, before any disc's job, so no two jobs create them.
  if (load_settings(RefusalWording::with_reason) != 0) {
    // No disc's job started; each still has its summary line, in order.
    for (const shelf::Disc& disc : request.discs) host.out(shelf::lost_summary(disc.cd, "failed") + "\n");
    return status_failed;
  }
  shelf::ShelfPlan plan;
  plan.discs = request.discs;
  plan.width = request.jobs != 0 ? request.jobs : host::usable_cpus();
  plan.quiet = request.quiet;
  plan.report_path = join_dos_path(slot_text(dir_settings.log_dir), shelf::report_file_name);
  int status = shelf::run_shelf(
      plan, [&](std::size_t index, ParentChannel& channel) { return run_disc(host, request, index, channel); },
      host);
  if (host.out_failed() && status < 128) status = std::max(status, status_failed);
  return status;
}

}  // namespace vlm::cli
