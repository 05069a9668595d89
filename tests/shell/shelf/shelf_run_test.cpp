// The shelf's parent: jobs in child processes, summary lines in the order
// of the discs, the progress, the report and the worst status.
#include "shell/shelf/shelf_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "dos/paths.h"
#include "shell/shelf/shelf_messages.h"
#include "support/test_machine.h"

namespace vlm::shelf {
namespace {

// Runs the shelf with made-up jobs and checks what its parent process prints, writes and returns.
// FakeHost stands in for the command line: it records both streams, its clock moves 10 ms with
// each reading, and it can report a signal once enough summary lines are out. The progress tests
// drive progress_text and ShelfProgress directly. The ShelfRun tests give run_shelf a plan and a
// function that acts as each disc's job; what the job sends through its channel and the status it
// returns come out as summary lines, notes, progress, report and final status.
struct FakeHost : cli::Host {
  std::string stdout_text;
  std::string stderr_text;
  std::string both;  // as a terminal shows the two streams
  bool terminal = false;
  std::int64_t clock = 0;
  bool out(std::string_view text) override {
    stdout_text += text;
    both += text;
    return true;
  }
  bool err(std::string_view text) override {
    stderr_text += text;
    both += text;
    return true;
  }
  bool out_failed() override { return false; }
  bool err_is_terminal() override { return terminal; }
  std::int64_t now_ms() override { return clock += 10; }
  // A signal taken once this many summary lines are out; none when negative.
  int signal = 0;
  int signal_after_lines = -1;
  int pending_signal() override {
    const auto lines = std::count(stdout_text.begin(), stdout_text.end(), '\n');
    return signal_after_lines >= 0 && lines >= signal_after_lines ? signal : 0;
  }
};

TEST(ShelfProgressText, NamesTheDiscsInFlightThatFit) {
  EXPECT_EQ(progress_text(0, 3, 0, {}), "shelf: 0 of 3 discs done, 0 entries written");
  EXPECT_EQ(progress_text(1, 3, 2500, {"SIMTEL", "GARBO"}),
            "shelf: 1 of 3 discs done, 2500 entries written, in flight: SIMTEL GARBO");
  const std::vector<std::string> many = {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DDDDDDDD", "EEEEEEEE"};
  // 63 characters before the names; each name takes 9, the count of the
  // rest 3.
  EXPECT_EQ(progress_text(10, 40, 1234567, many, 79),
            "shelf: 10 of 40 discs done, 1234567 entries written, in flight: AAAAAAAA +4");
  // Three names reach 90 and " +2" makes 93. A fourth would still fit at 99, but the " +1" it then
  // needs would make 102, so room for the count decides as well.
  EXPECT_EQ(progress_text(10, 40, 1234567, many, 100),
            "shelf: 10 of 40 discs done, 1234567 entries written, in flight: AAAAAAAA BBBBBBBB CCCCCCCC +2");
  // The text is exactly 81 characters long: the width itself is still allowed, and no room is kept
  // for a count when no name is left over.
  EXPECT_EQ(progress_text(10, 40, 1234567, {"AAAAAAAA", "BBBBBBBB"}, 81),
            "shelf: 10 of 40 discs done, 1234567 entries written, in flight: AAAAAAAA BBBBBBBB");
}

// A carriage return alone does not clear a row, so the line is overwritten with blanks before the
// note and drawn again after it. The last line is shorter than the one it replaces and is padded
// to the same length, or the end of "in flight: A" would stay visible.
TEST(ShelfProgressLine, RewrittenInPlaceOnATerminalWithNotesBetween) {
  FakeHost host;
  host.terminal = true;
  ShelfProgress progress(host, {"A", "B"});
  progress.started(0);
  progress.note("velmora: A: a note");
  progress.ended(0);  // too soon after the last to be shown
  progress.done();
  const std::string first = "shelf: 0 of 2 discs done, 0 entries written, in flight: A";
  const std::string last = "shelf: 1 of 2 discs done, 0 entries written";
  EXPECT_EQ(host.stderr_text, "\r" + first + "\r" + std::string(first.size(), ' ') + "\r" +
                                  "velmora: A: a note\n\r" + first + "\r" + last +
                                  std::string(first.size() - last.size(), ' ') + "\n");
}

// The readings of the clock stay within one second here, so the second start, the entries and the
// first end print nothing. The note is not held back, and done() prints the final state whatever
// the time.
TEST(ShelfProgressLine, PlainLinesAtMostOnceASecond) {
  FakeHost host;
  ShelfProgress progress(host, {"A", "B"});
  progress.started(0);
  progress.started(1);
  progress.entries(1, 40);
  progress.note("velmora: B: a note");
  progress.ended(1);
  progress.ended(0);
  progress.done();
  EXPECT_EQ(host.stderr_text,
            "shelf: 0 of 2 discs done, 0 entries written, in flight: A\n"
            "velmora: B: a note\n"
            "shelf: 2 of 2 discs done, 40 entries written\n");
}

struct ShelfRun : ::testing::Test {
  test::TestMachine tm;
  test::TempDir home;
  FakeHost host;
  ShelfPlan plan;

  ShelfRun() {
    dos::set_home(home.path.string());
    plan.discs = {{"FIRST", "cds/first.iso"}, {"SECOND", "cds/second"}, {"THIRD", "cds/third.iso"}};
    plan.width = 3;
    plan.report_path = "SHELF.RPT";
  }
};

TEST_F(ShelfRun, SummariesInTheOrderOfTheDiscsAndTheWorstStatus) {
  const int status = run_shelf(plan, [](std::size_t disc, ParentChannel& channel) {
    // The first disc ends last; the second is left with a missing file.
    if (disc == 0) std::this_thread::sleep_for(std::chrono::milliseconds(150));
    channel.send(encode_progress(100 * static_cast<long long>(disc + 1)));
    if (disc == 1) {
      channel.send(encode_finding(Finding::file_missing, "D:\\GAMES\\GONE.ZIP"));
      channel.send(encode_note("velmora: SECOND: file GONE.ZIP not on the CD, skipped"));
    }
    channel.send(encode_summary("DISC" + std::to_string(disc)));
    // The statuses are 0, 1 and 0, and the shelf returns the worst of them, 1.
    return disc == 1 ? 1 : 0;
  }, host);

  EXPECT_EQ(status, 1);
  // The first job sleeps and its summary arrives last, yet it is printed first: later summaries
  // have to wait for their turn.
  EXPECT_EQ(host.stdout_text, "DISC0\nDISC1\nDISC2\n");
  EXPECT_NE(host.stderr_text.find("velmora: SECOND: file GONE.ZIP not on the CD, skipped\n"), std::string::npos)
      << host.stderr_text;
  // The jobs send 100, 200 and 300, which the parent adds up to 600.
  EXPECT_NE(host.stderr_text.find("shelf: 3 of 3 discs done, 600 entries written\n"), std::string::npos)
      << host.stderr_text;
  const std::string report = home.read("SHELF.RPT");
  EXPECT_NE(report.find("SECOND    cds/second\r\n  files listed but missing: 1\r\n    D:\\GAMES\\GONE.ZIP\r\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("FIRST     cds/first.iso\r\n  nothing\r\n"), std::string::npos) << report;
}

// The rows a terminal shows for `text`: a carriage return goes back to the
// start of the row, blanks at the ends of the rows left out.
std::vector<std::string> terminal_rows(const std::string& text) {
  // There is one row from the start, so rows.back() is valid before the first newline, and text
  // ending in a newline leaves an empty last row.
  std::vector<std::string> rows(1);
  std::size_t column = 0;
  for (char c : text) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      rows.emplace_back();
      column = 0;
    } else {
      std::string& row = rows.back();
      // Writing past the end of the row widens it with blanks; after a carriage return the old
      // characters stay until they are overwritten. "abc\rx" therefore gives "xbc", as on a real
      // terminal.
      if (row.size() <= column) row.resize(column + 1, ' ');
      row[column++] = c;
    }
  }
  // For a row of blanks find_last_not_of returns npos, and adding 1 wraps it to 0, so the whole
  // row is erased.
  for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
  return rows;
}

// Summaries go to standard output and progress to standard error, but a terminal shows both on the
// same rows, so the test replays the joined text.
TEST_F(ShelfRun, ASummaryLineOnTheTerminalTakesTheProgressLinesPlace) {
  host.terminal = true;
  plan.width = 1;
  run_shelf(plan, [](std::size_t disc, ParentChannel& channel) {
    channel.send(encode_summary("DISC" + std::to_string(disc)));
    return 0;
  }, host);
  const std::vector<std::string> rows = terminal_rows(host.both);
  // Whole rows are compared, so any rest of a progress line behind a summary makes the count 0.
  for (const std::string summary : {"DISC0", "DISC1", "DISC2"}) {
    EXPECT_EQ(std::count(rows.begin(), rows.end(), summary), 1) << summary << " in\n" << host.both;
  }
  ASSERT_GE(rows.size(), 2u);
  // The last row is the empty one after the final newline, which puts the report's message one
  // before it.
  EXPECT_EQ(rows[rows.size() - 2], "velmora: shelf: report in " + (home.path / "SHELF.RPT").string()) << host.both;
}

TEST_F(ShelfRun, ACrashedDiscFailsAloneWithASummaryOfItsOwn) {
  plan.width = 1;
  const int status = run_shelf(plan, [](std::size_t disc, ParentChannel& channel) {
    // SIGKILL cannot be caught, so the job ends before it sends anything. The parent has to make
    // up the summary line and the report's failure text from the disc's name; the third disc still
    // runs.
    if (disc == 1) std::raise(SIGKILL);
    channel.send(encode_summary("DISC" + std::to_string(disc)));
    return 0;
  }, host);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(host.stdout_text, "DISC0\nSECOND\t0\t0\t0\t\tfailed\t\t\t\nDISC2\n");
  EXPECT_NE(home.read("SHELF.RPT").find("SECOND    cds/second\r\n  not converted: its job ended without finishing\r\n"),
            std::string::npos);
}

TEST_F(ShelfRun, ASignalAfterTheLastDiscStillEndsTheShelfWithItsStatus) {
  host.signal = SIGTERM;
  // Three lines means that the signal shows up only after the last summary, when no job is left to
  // stop. The report is still written, and the status is 128 + 15 = 143 rather than 0.
  host.signal_after_lines = 3;
  const int status = run_shelf(plan, [](std::size_t disc, ParentChannel& channel) {
    channel.send(encode_summary("DISC" + std::to_string(disc)));
    return 0;
  }, host);
  EXPECT_EQ(status, 128 + SIGTERM);
  EXPECT_EQ(host.stdout_text, "DISC0\nDISC1\nDISC2\n");
  EXPECT_NE(home.read("SHELF.RPT").find("Total: 3 discs, 0 not converted\r\n"), std::string::npos);
}

TEST_F(ShelfRun, WhatAKilledShelfLeftBesideItsReportGoes) {
  for (const char* report : {"SHELF.RPT", "LOGS\\SHELF.RPT"}) {
    SCOPED_TRACE(report);
    plan.report_path = report;
    // The report path uses the DOS backslash and the host path a slash. Writing the leftover file
    // into LOGS also creates that folder, which the second round needs for its report.
    const std::string folder = std::string(report).find('\\') == std::string::npos ? "" : "LOGS/";
    home.write(folder + "SHELF.RPT.4242-1.tmp", "half a report");
    home.write(folder + "KEPT.TXT", "not the program's");
    EXPECT_EQ(run_shelf(plan, [](std::size_t disc, ParentChannel& channel) {
      channel.send(encode_summary("DISC" + std::to_string(disc)));
      return 0;
    }, host), 0);
    // The leftover carries the report's own name in front, which sets it apart from KEPT.TXT in
    // the same folder.
    EXPECT_FALSE(home.exists(folder + "SHELF.RPT.4242-1.tmp"));
    EXPECT_TRUE(home.exists(folder + "KEPT.TXT"));
    EXPECT_TRUE(home.exists(folder + "SHELF.RPT"));
  }
}

TEST_F(ShelfRun, AReportThatCannotBeWrittenFailsTheShelf) {
  // The folder does not exist, so the report cannot be created. The jobs have succeeded and their
  // summaries still come out, but the status becomes 2.
  plan.report_path = "NOFOLDER\\SHELF.RPT";
  const int status = run_shelf(plan, [](std::size_t disc, ParentChannel& channel) {
    channel.send(encode_summary("DISC" + std::to_string(disc)));
    return 0;
  }, host);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(host.stdout_text, "DISC0\nDISC1\nDISC2\n");
  EXPECT_NE(host.stderr_text.find("velmora: shelf: could not write file "), std::string::npos) << host.stderr_text;
}

TEST(ShelfStatus, CrashesCountAsFailures) {
  // 0, 1 and 2 stand as they are, and so do 129, 130 and 143, which are 128 plus SIGHUP, SIGINT
  // and SIGTERM. Other values count as 2, among them 137 (SIGKILL), 139 (SIGSEGV) and a job that
  // never started.
  const std::vector<std::pair<int, int>> cases = {{0, 0},     {1, 1},     {2, 2},        {129, 129}, {130, 130},
                                                  {143, 143}, {137, 2},   {139, 2},      {3, 2},
                                                  {64, 2},    {worker_not_started, 2}};
  for (const auto& [child, counted] : cases) EXPECT_EQ(disc_status(child), counted) << child;
}

}  // namespace
}  // namespace vlm::shelf
