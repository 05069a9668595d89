#include "convert/screens/converter_screen.h"

#include <array>

#include "convert/screens/conversion_screen.h"
#include "screen/menus.h"
#include "screen/working_screen.h"
#include "settings/app_state.h"

namespace vlm {

namespace {

constexpr std::string_view converter_title = " C O N V E R T E R ";

constexpr std::array<std::string_view, 9> converter_labels = {
    " ",
    "Name of the CD - ROM : ",
    "       Script - File : ",
    "         Date Stamps : ",
    "          Filelength : ",
    "           Directory : ",
    " ",
    " ",
    " Filename     Size     Description",
};

constexpr std::array<std::string_view, 5> converter_menu = {
    "Start Conversion", "Change CD-ROM", "Date Stamps", "Filelength", "Quit"};

// The texts of one option have equal width, so each covers the other.
constexpr std::array<std::string_view, 2> date_stamp_options = {"Function OFF", "Exclude     "};
constexpr std::array<std::string_view, 2> filelength_options = {"Not Exist", "Exist    "};
static_assert(date_stamp_options[0].size() == date_stamp_options[1].size());
static_assert(filelength_options[0].size() == filelength_options[1].size());

constexpr int value_col = 26;
constexpr int cd_row = 3;
constexpr int date_row = 5;
constexpr int length_row = 6;

// Opens an option menu over its field; on a choice stores it and shows it.
void choose_option(int menu_row, int value_row, std::span<const std::string_view> options,
                   int& mode) {
  const int choice = pull_down2(menu_row, value_col, options, 1, 1);
  if (choice != 0 && choice != 1) return;
  mode = choice;
  put_at(value_row, value_col, options[static_cast<std::size_t>(choice)]);
}

// The CD name's field, edited in place of `name`.
void edit_cd_name(std::string& name) {
  if (edit_upper_field(cd_row, value_col, name, 8, 8)) put_at(cd_row, value_col, name);
}

}  // namespace

void converter_screen(std::string& cd) {
  draw_working_screen(converter_title, 28, converter_labels);
  put_at(date_row, value_col, date_stamp_options[0]);
  put_at(length_row, value_col, filelength_options[1]);
  int filelength_mode = 1;
  int date_stamps_mode = 0;
  if (is_cd_named(cd)) {
    put_at(cd_row, value_col, blanks(12));
    put_at(cd_row, value_col, cd);
  } else {
    edit_cd_name(cd);
  }

  run_screen_menu(2, 55, converter_menu, [&](int choice) {
    switch (choice) {
      case 0:
        // An aborted run goes straight back to the main menu, which draws
        // its working area anew.
        return run_conversion(cd, date_stamps_mode, filelength_mode) == RunResult::aborted;
      case 1:
        edit_cd_name(cd);
        return false;
      case 2:
        choose_option(4, date_row, date_stamp_options, date_stamps_mode);
        return false;
      case 3:
        choose_option(5, length_row, filelength_options, filelength_mode);
        return false;
      case 4:
        leave_working_window();
        return true;
      default:  // Esc, Left, Right: the menu opens again
        return false;
    }
  });
}

}  // namespace vlm
