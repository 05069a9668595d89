#include "settings/setup/setup_screens.h"

#include <array>
#include <string>
#include <string_view>

#include "screen/color_scheme.h"
#include "screen/editors.h"
#include "screen/frames.h"
#include "screen/menus.h"
#include "screen/primitives.h"
#include "screen/speaker.h"
#include "screen/working_window.h"
#include "settings/app_state.h"
#include "settings/dir_settings.h"
#include "settings/setup/settings_files.h"
#include "settings/setup/setup_common.h"

namespace vlm {

namespace {

// The texts of this screen are kept byte for byte as operators know them,
// blanks and misspellings ("directorys") included; do not tidy them.
constexpr std::string_view status_line =
    " Select [\x18 \x19]   Change [Enter]   Quit [ESC]   Save [ALT+S]                 ";
static_assert(status_line.size() == 75);

constexpr std::string_view screen_title = " D i r e c t o r y  S e t u p ";
constexpr std::string_view save_error =
    " ERROR could not open file vlmdirs.ini new directorys not saved ";
static_assert(save_error.size() == 64);

struct Field {
  std::string_view label;
  Slot DirSettings::*slot;
  int blanks;  // cells blanked before the edit opens
  int width;   // characters the editor accepts
  bool upper;  // stored upper-cased after the edit
};

// The editor setting names a host command, and host commands are
// case-sensitive, so it keeps the case it was typed in.
constexpr std::array<Field, 6> fields = {{
    {"Home Directory        [Drive:Path] : ", &DirSettings::home_dir, 31, 30, true},
    {"Script File Directory [Drive:Path] : ", &DirSettings::script_dir, 31, 30, true},
    {"Log File Directory    [Drive:Path] : ", &DirSettings::log_dir, 31, 30, true},
    {"CD-ROM                    [Drive:] : ", &DirSettings::cdrom_drive, 3, 3, true},
    {"Editor                      [Name] : ", &DirSettings::editor, 13, 13, false},
    {"CD Description Filename [Name.Ext] : ", &DirSettings::descr_name, 13, 13, true},
}};

constexpr int value_col = 40;
constexpr int value_cells = 31;
constexpr int field_row(int field) { return 4 + 2 * field; }

class DirectorySetup {
 public:
  int run() {
    build();
    while (running_) dispatch(key_code(wait_key()));
    leave_working_window();
    return 0;
  }

 private:
  void build() {
    setup::open_screen(status_line, screen_title, 23);

    for (std::size_t i = 0; i < fields.size(); ++i) copies_[i] = slot_text(dir_settings.*fields[i].slot);

    // Rows 2 and 3 hold a blank each, then a label every other row.
    put_at(2, 3, " ");
    put_at(3, 3, " ");
    for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
      if (i > 0) put_at(field_row(i) - 1, 3, " ");
      put_at(field_row(i), 3, fields[i].label);
      put_at(field_row(i), value_col, copies_[i]);
    }
    show_current(true);
  }

  void show_current(bool highlighted) {
    if (highlighted) {
      use_field_colours();
    } else {
      use_window_colours();
    }
    put_at(field_row(field_), value_col, copies_[field_]);
  }

  void dispatch(KeyCode code) {
    switch (code) {
      case key_down:  // or a typed P
        show_current(false);
        field_ = field_ == 5 ? 0 : field_ + 1;
        show_current(true);
        break;
      case key_up:  // or a typed H
        show_current(false);
        field_ = field_ == 0 ? 5 : field_ - 1;
        show_current(true);
        break;
      case key_enter:
        edit();
        break;
      case key_esc:
        running_ = false;
        break;
      case key_alt_s:
        save();
        running_ = false;
        break;
      default:
        break;
    }
  }

  void edit() {
    const Field& f = fields[field_];
    const int row = field_row(field_);
    std::string& copy = copies_[field_];
    use_field_colours();
    put_at(row, value_col, std::string(f.blanks, ' '));
    edit_string(row, value_col, copy, f.width);
    if (f.upper) upper_case(copy);
    use_window_colours();
    put_at(row, value_col, std::string(value_cells, ' '));
    use_field_colours();
    put_at(row, value_col, copy);
  }

  void save() {
    for (std::size_t i = 0; i < fields.size(); ++i) set_slot(dir_settings.*fields[i].slot, copies_[i]);
    if (save_dir_settings()) return;
    setup::show_save_error(save_error, static_cast<int>(save_error.size() + 1));
  }

  std::array<std::string, fields.size()> copies_;
  int field_ = 0;
  bool running_ = true;
};

}  // namespace

int directory_setup() {
  DirectorySetup screen_state;
  return screen_state.run();
}

}  // namespace vlm
