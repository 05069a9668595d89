#include "shell/shelf/shelf_run.h"

#include <algorithm>
#include <csignal>
#include <optional>

#include "dos/append_journal.h"
#include "dos/files.h"
#include "dos/paths.h"
#include "dos/replacement.h"
#include "shell/command/command_reports.h"
#include "shell/exit_status.h"
#include "shell/shelf/shelf_messages.h"
#include "shell/shelf/shelf_report.h"

namespace vlm::shelf {

namespace {

struct DiscState {
  bool started = false;
  bool ended = false;
  int status = cli::status_failed;
  std::optional<std::string> summary;
  DiscFindings findings;
};

class Parent : public WorkerEvents {
 public:
  Parent(const ShelfPlan& plan, cli::Host& host) : plan_(plan), host_(host), progress_(host, names(plan), plan.quiet) {
    discs_.resize(plan.discs.size());
    for (std::size_t i = 0; i < plan.discs.size(); ++i) {
      discs_[i].findings.cd = plan.discs[i].cd;
      discs_[i].findings.source = plan.discs[i].path;
    }
  }

  void started(std::size_t task) override {
    discs_[task].started = true;
    progress_.started(task);
  }

  void message(std::size_t task, const std::string& text) override {
    const std::optional<Message> m = decode(text);
    if (!m) return;
    DiscState& disc = discs_[task];
    switch (m->kind) {
      case Message::Kind::progress: progress_.entries(task, m->entries); break;
      case Message::Kind::finding: disc.findings[m->finding].push_back(m->text); break;
      case Message::Kind::failure: disc.findings.failure = m->text; break;
      case Message::Kind::note: progress_.note(m->text); break;
      case Message::Kind::summary: disc.summary = m->text; break;
      case Message::Kind::options: {
        for (std::size_t start = 0; start <= m->text.size();) {
          const std::size_t end = std::min(m->text.find('\t', start), m->text.size());
          disc.findings.options.push_back(m->text.substr(start, end - start));
          start = end + 1;
        }
        break;
      }
    }
  }

  void ended(std::size_t task, int status) override {
    DiscState& disc = discs_[task];
    disc.ended = true;
    disc.status = disc_status(status);
    if (!disc.summary) disc.summary = lost_summary(disc.findings.cd, "failed");
    if (disc.findings.failure.empty() && disc.status == cli::status_failed && status != cli::status_failed) {
      disc.findings.failure = status == worker_not_started ? "no process could be started for it"
                                                           : "its job ended without finishing";
    }
    progress_.ended(task);
    print_ready();
  }

  int stop_signal() override {
    progress_.tick();
    return host_.pending_signal();
  }

  int finish() {
    const int signal = host_.pending_signal();
    for (DiscState& disc : discs_) {
      if (disc.ended) continue;
      disc.ended = true;
      disc.status = cli::signal_status(signal != 0 ? signal : SIGTERM);
      disc.summary = lost_summary(disc.findings.cd, "interrupted");
      disc.findings.failure = "not started: the shelf was stopped";
    }
    print_ready();
    progress_.done();
    int worst = 0;
    for (const DiscState& disc : discs_) worst = std::max(worst, disc.status);
    if (!write_report()) worst = std::max(worst, cli::status_failed);
    // A signal that came after the last disc's check still ends the shelf
    // with its status, as it ends a job.
    if (const int late = host_.pending_signal(); late != 0) worst = std::max(worst, cli::signal_status(late));
    return worst;
  }

 private:
  static std::vector<std::string> names(const ShelfPlan& plan) {
    std::vector<std::string> out;
    for (const Disc& disc : plan.discs) out.push_back(disc.cd);
    return out;
  }

  // Summary lines go out in the order of the discs, each once all before
  // it have ended.
  void print_ready() {
    while (printed_ < discs_.size() && discs_[printed_].ended) {
      progress_.out(*discs_[printed_].summary + "\n");
      ++printed_;
    }
  }

  bool write_report() {
    std::vector<DiscFindings> all;
    for (const DiscState& disc : discs_) all.push_back(disc.findings);
    // What a shelf killed while writing its report left beside it goes
    // first, as a conversion sweeps its own folders.
    const std::size_t folder_end = plan_.report_path.find_last_of("\\/");
    dos::remove_leftover_temporaries(folder_end == std::string::npos ? std::string(".")
                                                                     : plan_.report_path.substr(0, folder_end));
    // Written beside the older report and put in its place only when whole;
    // a log folder that refuses the temporary file still gets it written in
    // place, as the conversion's logs do.
    dos::Replacement report(plan_.report_path, true);
    // A failed write is told by the commit, which then keeps the older file.
    if (report.is_open()) report.file().write(format_report(all));
    const bool written = report.is_open() && report.commit() == dos::Replacement::Commit::done;
    const std::string host_path = dos::resolve(plan_.report_path).value_or(plan_.report_path);
    if (!written) {
      host_.err("velmora: shelf: could not write file " + host_path + cli::because(report.failure()) + "\n");
      return false;
    }
    if (!plan_.quiet) host_.err("velmora: shelf: report in " + host_path + "\n");
    return true;
  }

  const ShelfPlan& plan_;
  cli::Host& host_;
  ShelfProgress progress_;
  std::vector<DiscState> discs_;
  std::size_t printed_ = 0;
};

}  // namespace

int disc_status(int child_status) {
  switch (child_status) {
    case cli::status_done:
    case cli::status_skipped:
    case cli::status_failed:
    case cli::signal_status(SIGHUP):
    case cli::signal_status(SIGINT):
    case cli::signal_status(SIGTERM): return child_status;
    default: return cli::status_failed;
  }
}

std::string lost_summary(const std::string& cd, std::string_view outcome) {
  // The shelf's own three fields follow, empty as well.
  return cli::summary_line({cd, 0, 0, 0, "", outcome}) + "\t\t\t";
}

int run_shelf(const ShelfPlan& plan, const DiscJob& job, cli::Host& host) {
  Parent parent(plan, host);
  run_workers(plan.discs.size(), plan.width, job, parent);
  return parent.finish();
}

}  // namespace vlm::shelf
