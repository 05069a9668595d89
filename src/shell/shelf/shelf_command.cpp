#include "shell/shelf/shelf_command.h"

#include <algorithm>
#include <optional>

#include "convert/option_guess.h"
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

std::string choice_field(std::string_view option, std::string_view word, const std::optional<OptionGuess>& guess) {
  std::string field = std::string(option) + " " + std::string(word);
  if (guess) {
    field += " (auto: " + std::to_string(guess->hits) + " of " + std::to_string(guess->sampled) + " lines)";
  }
  return field;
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
  void entry(const std::string& line) override {
    inner_.entry(line);
    ++entries_;
    const std::int64_t now = host_.now_ms();
    if (now - last_sent_ms_ < progress_interval_ms) return;
    last_sent_ms_ = now;
    channel_.send(shelf::encode_progress(entries_));
  }
  void finished(const std::optional<RunFailure>& failure) override {
    channel_.send(shelf::encode_progress(entries_));
    appended_ = opened_ && (!failure || !failure->not_appended);
    inner_.finished(failure);
  }
  // The run finished and kept what it appended.
  bool appended() const { return appended_; }

 private:
  ParentChannel& channel_;
  Host& host_;
  long long entries_ = 0;
  std::int64_t last_sent_ms_ = 0;
  bool opened_ = false;
  bool appended_ = false;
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
    decide(job);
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
    channel_.send(shelf::encode_summary(line + "\t" + length_field_ + "\t" + stamps_field_ + "\t" + script_field_));
    return true;
  }

  const std::string& first_note() const { return first_note_; }
  // Why the disc could not be used, when that failed the job.
  const std::string& unusable() const { return unusable_; }

 private:
  // Length column first, then the date stamps judged with it.
  void decide(ConversionJob& job) {
    std::vector<std::string> sample;
    if (!request_.length_column || !request_.keep_date_stamps) sample = sample_entry_pieces(job);
    std::optional<OptionGuess> length_guess;
    bool length = request_.length_column.value_or(true);
    if (!request_.length_column) {
      length_guess = guess_length_column(sample);
      length = length_guess->on;
    }
    std::optional<OptionGuess> stamps_guess;
    bool strip = !request_.keep_date_stamps.value_or(true);
    if (!request_.keep_date_stamps) {
      stamps_guess = guess_date_stamps(sample, length);
      strip = stamps_guess->on;
    }
    job.filelength_mode = length ? 1 : 0;
    job.date_stamps_mode = strip ? 1 : 0;
    length_field_ = choice_field("length-column", length ? "yes" : "no", length_guess);
    stamps_field_ = choice_field("date-stamps", strip ? "strip" : "keep", stamps_guess);
  }

  Host& host_;
  const ShelfRequest& request_;
  ParentChannel& channel_;
  std::string drive_;
  std::optional<shelf::ScanFindings> scan_;
  std::optional<EntryCount> count_;
  std::optional<shelf::ConversionFindings> conversion_;
  std::optional<shelf::DizFindings> diz_;
  std::string length_field_, stamps_field_, script_field_;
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
  job.quiet = true;
  job.diz = request.diz;
  job.length_per_file = !request.length_column;
  job.length_column = request.length_column.value_or(true);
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
  if (const std::string refusal = doubling_refusal(request); !refusal.empty()) {
    host.err("velmora: " + refusal + "\n");
    return status_usage;
  }
  // Created once, before any disc's job, so no two jobs create them.
  if (load_settings() != 0) {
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
