#include "convert/screens/conversion_screen.h"

#include <array>

#include "screen/color_scheme.h"
#include "screen/menus.h"
#include "screen/panel.h"
#include "screen/primitives.h"
#include "screen/speaker.h"
#include "screen/working_screen.h"

namespace vlm {

namespace {

// Messages are cut to 65 cells, which reach the frame. The line is erased
// over 65, 62 or 42 cells, as each step always has.
constexpr std::size_t converter_message_width = 65;
constexpr std::size_t shown_path_max = 75;
constexpr std::size_t dir_field_width = 42;

void warning_colours() {
  set_fore(color_scheme.warning_fore);
  set_back(color_scheme.warning_back);
}

void blanks_at(int row, int col, std::size_t count) { put_at(row, col, std::string(count, ' ')); }

// The run's notice and errors beep before their text and are not paused for.
void show_run_notice(std::string_view text) {
  set_fore(color_scheme.message_fore);
  set_back(color_scheme.message_back);
  beep(machine_speed.beep_length);
  put_at(message_row, message_col, text);
}

void show_run_error(std::string_view text) {
  warning_colours();
  beep(machine_speed.beep_length);
  put_at(message_row, message_col, text);
}

// " ERROR <what> <path> " cut to the message line: a path too long keeps its
// end, where the file name is.
std::string fitted_error(std::string_view what, std::string_view path) {
  std::string head = " ERROR ";
  head += what;
  head += ' ';
  const std::size_t room = converter_message_width - head.size() - 1;
  if (path.size() > room) {
    head += "...";
    head += path.substr(path.size() - (room - 3));
  } else {
    head += path;
  }
  head += ' ';
  return head;
}

// The CREATE notice (or the error that replaced it) erased.
void erase_notice() {
  use_window_colours();
  blank_message_line(42);
}

// The question after a failed open; Continue erases the error.
OpenAnswer ask_after_failed_open() {
  const int choice = ask_continue_abort();
  if (choice == 0) {
    use_window_colours();
    blank_message_line(62);
    return OpenAnswer::go_on;
  }
  return choice == 1 ? OpenAnswer::abort : OpenAnswer::no_choice;
}

}  // namespace


// The screen shows the DOS message alone, without the host's reason.
OpenAnswer ScreenConversionReport::open_failed(OpenFailure what, const std::string& path,
                                               const std::optional<dos::Failure>&) {
  switch (what) {
    case OpenFailure::log_file:
    case OpenFailure::list_file:
      show_run_error("ERROR  could not create file " + path);
      return ask_after_failed_open();
    case OpenFailure::directory_file:
      show_run_error(" ERROR could not open file " + path + " ");
      return ask_after_failed_open();
    case OpenFailure::script_file:
      break;
  }
  // The CREATE notice has just beeped; this error does not.
  warning_colours();
  put_at(message_row, message_col, " ERROR could not create file " + path + " ");
  const OpenAnswer answer = ask_after_failed_open();
  if (answer != OpenAnswer::abort) erase_notice();
  return answer;
}

void ScreenConversionReport::script_file(const std::string& path, const std::string& name) {
  put_at(4, 26, path);
  show_run_notice("        CREATE file " + name + "        ");
  pause();
}

void ScreenConversionReport::script_opened() { erase_notice(); }

void ScreenConversionReport::directory(const std::string& tag, const std::string& path) {
  blanks_at(7, 26, dir_field_width);
  put_at(7, 26, std::string_view(tag).substr(0, dir_field_width));
  blanks_at(8, 3, shown_path_max);
  put_at(8, 3, std::string_view(path).substr(0, shown_path_max));
}

void ScreenConversionReport::entry(const EntryEvent& entry) { panel_add(11, 3, entry.line); }

void ScreenConversionReport::skipped(SkipReason why, const std::string& what, const dos::Failure&) {
  switch (why) {
    case SkipReason::description_file_missing:
      blank_message_line(62);
      show_run_error(" ERROR Script-File doesn't exist skip directory ");
      break;
    case SkipReason::data_file_missing:
    case SkipReason::not_a_file_name:
      blank_message_line(65);
      missing_file_message(message_, what);
      show_run_error(message_);
      break;
  }
  use_window_colours();
}

// The panel keeps it where the sysop sees it; the log has it whole.
void ScreenConversionReport::repaired(const std::string& line) { panel_add(11, 3, line); }

void ScreenConversionReport::finished(const std::optional<RunFailure>& failure) {
  blank_message_line(65);
  if (failure) {
    show_run_error(fitted_error(failure->what, failure->path));
  } else {
    show_run_notice(" Conversion successful finished ");
  }
  use_window_colours();
}

RunResult run_conversion(const std::string& cd, int date_stamps_mode, int filelength_mode) {
  ScreenConversionReport report;
  const JobOutcome outcome = convert_cd(conversion_job(cd, date_stamps_mode, filelength_mode), report);
  return outcome.end == JobEnd::aborted ? RunResult::aborted : RunResult::finished;
}

int ask_continue_abort() {
  static constexpr std::array<std::string_view, 2> items = {"Continue", "Abort"};
  beep(machine_speed.beep_length);
  return pull_down(3, 64, items, 1, 0);
}

}  // namespace vlm
