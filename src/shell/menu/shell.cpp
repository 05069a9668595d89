#include "shell/menu/shell.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "convert/screens/converter_screen.h"
#include "dos/drive_info.h"
#include "dos/paths.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/utf8_decoder.h"
#include "scan/directory_file.h"
#include "scan/screens/scanner_screen.h"
#include "screen/color_scheme.h"
#include "screen/critical.h"
#include "screen/editors.h"
#include "screen/frames.h"
#include "screen/menus.h"
#include "screen/primitives.h"
#include "screen/speaker.h"
#include "settings/app_state.h"
#include "settings/dir_settings.h"
#include "settings/setup/settings_files.h"
#include "settings/setup/setup_screens.h"
#include "shell/exit_status.h"
#include "shell/home.h"

namespace vlm {

namespace {

// The texts of this screen are kept byte for byte as operators know them,
// blanks and misspellings included; do not tidy them.
constexpr std::array<std::string_view, 5> bar_items = {
    " Conversion ", " Setup ", "                                           ", " Exit ", "         ",
};
constexpr std::array<std::int16_t, 5> bar_skips = {0, 0, 1, 0, 1};

constexpr std::array<std::string_view, 5> conversion_items = {
    "Directory Scanner", "Alternate CD-DSFile Path", "Edit Directory File", "Convert", "View Logfile",
};
constexpr std::array<std::string_view, 2> setup_items = {"Directories", "Colors"};
constexpr std::array<std::string_view, 1> exit_items = {"Return to DOS"};

constexpr int bar_conversion = 0;
constexpr int bar_setup = 1;
constexpr int bar_exit = 3;

// The status line runs from column 2 to column 79.
constexpr std::size_t notice_width = 78;

void write_refusal(std::string_view text) {
  // The video check may have taken over the terminal; the text must reach a
  // normal one.
  platform().restore_mode();
  platform().write_stdout(std::string(text));
}

// Host text for the status line: UTF-8 shown in code page 437 where it has
// the character, anything else as '?' (one for each broken piece).
std::string displayable(std::string_view host) {
  std::string out;
  auto show = [&out](char32_t cp) {
    std::optional<std::uint8_t> code;
    if (cp >= 0x20 && cp != 0x7F) {
      code = cp < 0x80 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(cp)) : cp437::from_unicode(cp);
    }
    out += (code && *code >= 0x20) ? static_cast<char>(*code) : '?';
  };
  Utf8Decoder utf8;
  for (std::size_t i = 0; i < host.size();) {
    const Utf8Decoder::Step step = utf8.feed(static_cast<std::uint8_t>(host[i]));
    if (step.kind == Utf8Decoder::Step::Kind::character) show(step.code_point);
    if (step.kind == Utf8Decoder::Step::Kind::error) out += '?';
    if (!step.reread) ++i;
  }
  if (utf8.pending()) out += '?';
  return out;
}

// The status line: where the CD-ROM drive finally lies on the host (a drive
// entry's links followed), which is what the operator checks. It stays on
// screen under the working screens, so it names no keys: those differ there.
std::string notice_text() {
  std::string text;
  std::string drive = slot_text(dir_settings.cdrom_drive);
  if (drive.empty() || drive[0] == ' ') {
    text = " CD-ROM drive not set";
  } else {
    std::string lead = " CD-ROM " + displayable(drive) + " -> ";
    std::optional<dos::DriveRoot> root = dos::drive_root_target(drive);
    if (!root) {
      text = lead + "no drive entry";
    } else {
      const std::string bad_image = " (" + root->reason + ")";
      std::string_view note = root->kind == dos::DriveRoot::Kind::missing ? " (not found)"
                              : root->kind == dos::DriveRoot::Kind::image ? " (image, like a folder)"
                              : root->kind == dos::DriveRoot::Kind::bad_image ? std::string_view(bad_image)
                              : root->kind == dos::DriveRoot::Kind::other ? " (not a directory)"
                                                                          : "";
      std::string where = displayable(root->host_path);
      std::size_t used = lead.size() + note.size() + 1;
      std::size_t room = notice_width > used ? notice_width - used : 0;
      if (where.size() > room) where = "..." + where.substr(where.size() - (room > 3 ? room - 3 : 0));
      text = lead + where + std::string(note);
    }
  }
  if (text.size() > notice_width) text.resize(notice_width);
  // Padded, so a shorter text replaces a longer one completely.
  text.resize(notice_width, ' ');
  return text;
}

void draw_main_screen() {
  set_window(3, 2, 24, 79);
  set_back(color_scheme.window_back);
  clear_window();
  set_fore(color_scheme.header_fore);
  draw_box(1, 1, 20, 76);
  goto_rc(4, 20);
  put_text(" C D   D E S C R I P T I O N   F I L E ");
  goto_rc(7, 37);
  put_text(" T O ");
  goto_rc(10, 11);
  put_text(" T R O V A N E   S C R I P T  F I L E   C O N V E R T E R");
  goto_rc(14, 17);
  put_text(" velmora - CD-ROM script files for BBS sysops ");
  goto_rc(17, 24);
  put_text(" velmora project: see README.md ");
  goto_rc(20, 11);
  put_text(" * * *  V E R S I O N  1.6    3 0 . 1 2 . 1 9 9 5  * * * ");

  set_window(1, 1, 25, 80);
  set_back(color_scheme.menu_border_back);
  set_fore(color_scheme.menu_fore);
  goto_rc(25, 2);
  put_text(notice_text());
}

// A message on row 25 for the length of a pause.
void error_line(std::string_view message) {
  set_window(25, 1, 25, 80);
  set_back(color_scheme.menu_border_back);
  clear_window();
  set_back(color_scheme.warning_back);
  set_fore(color_scheme.warning_fore);
  goto_rc(1, 24);
  beep(machine_speed.beep_length);
  put_text(message);
  pause();
  set_back(color_scheme.menu_border_back);
  set_fore(color_scheme.menu_fore);
  clear_window();
  set_window(1, 1, 25, 80);
}

// One word for /bin/sh that stands for exactly `word`, whatever it holds.
std::string shell_quote(std::string_view word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

// The editor setting, a blank and the CD's file as one literal word: the
// directory file where the converter reads it, the log where the converter
// writes it, as host paths. The bare name would be taken from the current
// directory, which need not be the home (a home named by VELMORA), and the
// editor would open a new, empty file. A name that stays relative and
// starts with '-' or '+' is written as ./NAME so the editor cannot take it
// for an option or a start-up command (vi, less and more run "+cmd").
void run_editor(WorkingFile which) {
  // The folder through the file layer, the name kept literal as typed.
  const std::optional<std::string> dir =
      dos::resolve(slot_text(which == WorkingFile::log ? dir_settings.log_dir : dir_settings.home_dir));
  std::string file = working_file_name(until_nul(cd_name), which);
  if (dir && !dir->empty()) {
    file = (dir->ends_with('/') ? *dir : *dir + "/") + file;
  } else if (file.front() == '-' || file.front() == '+') {
    file = "./" + file;
  }
  platform().run_command(slot_text(dir_settings.editor) + " " + shell_quote(file));
}

void edit_directory_file() {
  if (cd_named() && dir_settings.editor[0] != ' ') {
    run_editor(WorkingFile::directory);
  } else {
    error_line(" E R R O R  no directory file defined ");
  }
}

void view_logfile() {
  if (cd_named()) {
    run_editor(WorkingFile::log);
  } else {
    error_line(" E R R O R  no CD - ROM defined ");
  }
}

int leave_program() {
  platform().restore_mode();
  set_cursor_shape(saved_cursor_shape);
  set_blink(1);
  return 0;
}

// Acts on a pull-down's result; true when the program is to end. A pull-down
// closed by key_left or key_right leaves that key in `pending_move`: the
// menu bar then moves one item that way at once.
bool dispatch(MenuChoice bar_item, MenuChoice choice, std::int16_t& pending_move) {
  if (choice == key_left || choice == key_right) {
    pending_move = static_cast<std::int16_t>(choice);
    return false;
  }
  switch (bar_item) {
    case bar_conversion:
      switch (choice) {
        case 0: directory_scanner(cd_name); break;
        case 1: alternate_descriptions(cd_name); break;
        case 2: edit_directory_file(); break;
        case 3: converter_screen(cd_name); break;
        case 4: view_logfile(); break;
        default: break;
      }
      break;
    case bar_setup:
      switch (choice) {
        case 0: directory_setup(); break;
        case 1: colour_setup(); break;
        default: break;
      }
      break;
    case bar_exit:
      return choice == 0;
    default:
      break;
  }
  return false;
}

}  // namespace

int run_program() {
  if (check_video() != 0) {
    std::string text = "\aNo graphics mode available or 256k Memory required\n\n";
    const std::string& missing = video_refusal();
    if (!missing.empty()) text += missing + "\n";
    write_refusal(text);
    return -1;
  }
  int cls = cpu_class();
  if (cls == 0) {
    write_refusal("\aNo valid CPU\n\n");
    return -1;
  }
  set_machine_speed(cls);

  if (const std::string refusal = set_up_home(); !refusal.empty()) {
    write_refusal(refusal + "\n");
    return cli::status_usage;  // as the command line's usage errors
  }
  if (int status = load_settings(); status != 0) return status;
  set_blink(color_scheme.blink_mode);
  install_critical_error_handler();
  draw_screen_frame(program_title);
  saved_cursor_shape = set_cursor_shape(hidden_cursor_shape);
  menu_state.bar_selection = 0;
  std::int16_t pending_move = 0;

  for (;;) {
    draw_main_screen();
    MenuChoice item = menu_bar(2, 1, bar_items, bar_skips, pending_move);
    if (item != bar_conversion && item != bar_setup && item != bar_exit) continue;
    pending_move = 0;
    ItemTable items = item == bar_conversion ? ItemTable(conversion_items)
                      : item == bar_setup    ? ItemTable(setup_items)
                                             : ItemTable(exit_items);
    MenuChoice choice = pull_down(3, menu_state.bar_col - 1, items, 1, 1);
    if (dispatch(item, choice, pending_move)) return leave_program();
  }
}

}  // namespace vlm
