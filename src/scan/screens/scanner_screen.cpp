/*
 * Runs the directory scanner screen and shows a scan's progress on it. The CD name is asked for
 * first and suggests a script name; the menu then starts scans or changes either name until Quit.
 * Each scan gets a fresh report object, whose callbacks turn the spinner, fill the panel and write
 * the outcome on the message line.
 */
#include "scan/screens/scanner_screen.h"

#include <array>

#include "screen/color_scheme.h"
#include "screen/editors.h"
#include "screen/menus.h"
#include "screen/panel.h"
#include "screen/speaker.h"
#include "screen/working_screen.h"
#include "settings/app_state.h"
#include "settings/dir_settings.h"

namespace vlm {

namespace {

constexpr std::string_view scanner_title = " D I R E C T O R Y  S C A N N E R ";

constexpr std::array<std::string_view, 9> scanner_labels = {
    " ",
    " Name of the CD - ROM : ",
    " ",
    "Name of Script - File : ",
    " ",
    "    Search what Files : ",
    " ",
    " ",
    " Directory",
};

// The order gives the choice numbers 0 to 3 used by the switch in directory_scanner.
constexpr std::array<std::string_view, 4> scanner_menu = {
    "Start Dir-Scan", "Change CD-ROM", "Change Script-Filename", "Quit"};

// Vertical line, slash, horizontal line, vertical line, backslash.
constexpr std::array<std::string_view, 5> spinner_frames = {"\xB3", "/", "\xC4", "\xB3", "\\"};

constexpr int name_col = 27;
constexpr int cd_row = 3;
constexpr int script_row = 5;
constexpr int cd_width = 8;
constexpr int script_width = 12;

// The CD-name field; true when a name was typed.
bool prompt_cd_name(std::string& cd) {
  // On false nothing is redrawn, and directory_scanner then suggests no script name.
  if (!edit_upper_field(cd_row, name_col, cd, cd_width, cd_width)) return false;
  put_at(cd_row, name_col, cd);
  return true;
}

void start_scan(const std::string& cd, const std::string& script_name) {
  ScreenScanReport report;
  scan_cd(scan_job(cd, script_name), report);
}

}  // namespace

void ScreenScanReport::tick() {
  put_at(10, 16, spinner_frames[static_cast<std::size_t>(spinner_index_)]);
  // The frame is drawn before the index moves on, so a new report starts with frame 0. With five
  // frames, index 4 gives (4 + 1) % 5 = 0 and the cycle restarts.
  spinner_index_ = static_cast<std::int16_t>((spinner_index_ + 1) % spinner_frames.size());
}

void ScreenScanReport::listed(const std::string& line) { panel_add(11, 3, line); }

void ScreenScanReport::skipped(ScanSkip why, const std::string& path, const dos::Failure&) {
  // The panel lists what the walk itself left out; a description file that
  // cannot be read leaves its directory out as a missing one always has.
  if (why == ScanSkip::description_unreadable) return;
  panel_add(11, 3, "SKIP " + std::string(skip_reason(why)) + " " + path);
}

void ScreenScanReport::started() { erase_message(); }

void ScreenScanReport::failed(ScanFailure why, const std::string& path, const dos::Failure&) {
  switch (why) {
    case ScanFailure::no_cd_name:
      show_error(" ERROR directory filename not not defined ");
      return;
    case ScanFailure::drive_unreadable:
    // Both failures share one message; the path is what tells them apart on the screen.
    case ScanFailure::not_opened:
      show_error(" ERROR could not open file " + path + " ");
      return;
    case ScanFailure::not_written:
      show_error(" ERROR could not write file " + path + " ");
      return;
  }
}

void ScreenScanReport::finished() { show_success(" Scanning successful finished "); }

void walk_directory(std::string_view dir, dos::File& out, int& dir_number) {
  // This overload only adds the screen report and the description name from the settings. The
  // number is passed on by reference, so a later call continues the count.
  ScreenScanReport report;
  walk_directory(dir, slot_text(dir_settings.descr_name), out, dir_number, report);
}

int edit_script_name(std::string& dest, int row, int col) {
  for (;;) {
    use_field_colours();
    put_at(row, col, blanks(script_width));
    std::string typed;
    const int count = edit_string(row, col, typed, script_width);
    upper_case(typed);
    // Zero stands for Esc as well as for Enter on an empty field, so this is the one way out
    // without a valid name.
    if (count == 0) {
      use_window_colours();
      put_at(row, col, blanks(script_width));
      return -1;
    }
    const std::size_t point = typed.find('.');
    // The first point must follow one to eight characters. "GAMES.BBS" has it at index 5 and
    // passes; ".BBS" has it at 0 and "ABCDEFGHI.BB" at 9, so both beep and the field is asked
    // again.
    if (point != std::string::npos && point >= 1 && point <= 8) {
      dest = typed;
      use_window_colours();
      // The whole field is repainted in window colours first; a name shorter than 12 characters
      // would otherwise leave cells in field colours behind it.
      put_at(row, col, blanks(script_width));
      put_at(row, col, dest);
      return 1;
    }
    beep(machine_speed.beep_length);
  }
}

int directory_scanner(std::string& cd) {
  draw_working_screen(scanner_title, 21, scanner_labels);
  put_at(7, name_col, slot_text(dir_settings.descr_name));

  std::string script_name;
  if (prompt_cd_name(cd)) {
    // Eight characters of CD name and four of ".BBS" just fill the 12 columns of the script field.
    script_name = cd + ".BBS";
    put_at(script_row, name_col, script_name);
  }

  run_screen_menu(3, 50, scanner_menu, [&](int choice) {
    switch (choice) {
      case 0:
        start_scan(cd, script_name);
        return false;
      case 1:
        // Only the CD name changes here; the script name keeps its value until it is edited
        // itself.
        prompt_cd_name(cd);
        return false;
      case 2:
        edit_script_name(script_name, script_row, name_col);
        return false;
      case 3:
        leave_working_window();
        return true;
      default:  // Esc, Left, Right: the menu opens again
        return false;
    }
  });
  return 0;
}

}  // namespace vlm
