/*
 * Runs a colour setup screen: a grid of numbers beside a legend, moved through with the arrow keys
 * and edited with Enter. build copies color_scheme into grid_, and edits stay in that copy until
 * Alt+S, so Esc drops them. Keys go through dispatch, which moves the highlight by calling unmark,
 * changing row_ or col_, then calling mark. save copies the grid back into color_scheme before it
 * asks for the file to be written.
 */
#include "settings/setup/setup_screens.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "screen/color_scheme.h"
#include "screen/editors.h"
#include "screen/frames.h"
#include "screen/menus.h"
#include "screen/primitives.h"
#include "screen/speaker.h"
#include "screen/working_window.h"
#include "settings/setup/settings_files.h"
#include "settings/setup/setup_common.h"

namespace vlm {

namespace {

// The texts of this screen are kept byte for byte as operators know them,
// blanks and misspellings ("Forground") included; do not tidy them.
constexpr std::string_view status_line =
    " Select [\x18 \x19 <- ->]   Change [Enter]   Quit [ESC]   Save [ALT+S]           ";
// Stops the build when an edit to the text gains or loses a character.
static_assert(status_line.size() == 75);

constexpr std::string_view screen_title = " C o l o r  S e t u p ";
constexpr std::string_view heading =
    "                             Forground    Background       Color";
constexpr std::string_view save_error =
    " ERROR could not open file vlmcolor.ini new color values not saved ";
static_assert(save_error.size() == 67);

using Word = std::int16_t ColorScheme::*;

// The member pointers tie a row to its fields in ColorScheme. build and save walk the same table,
// so a cell is stored in the field it was loaded from.
struct GridRow {
  std::string_view label;
  Word fore;  // nullptr: the row carries only legend text
  Word back;  // nullptr: no background cell
};

// Rows 0 to 11 can be edited. Rows 12 to 15 have null pointers, so loops that use `fore` must stop
// at grid_rows.
constexpr int grid_rows = 12;
constexpr int label_rows = 16;
// These three are indexes into `rows` and have to move with it when a row is added or taken out.
constexpr int blink_row = 10;
constexpr int cursor_row = 11;
constexpr int last_back_row = 7;
constexpr std::array<int, 2> cell_col = {36, 49};

constexpr std::array<GridRow, label_rows> rows = {{
    {"Menus      normal                                         0 Black",
     &ColorScheme::menu_fore, &ColorScheme::menu_back},
    {"           select                                         1 Blue",
     &ColorScheme::menu_sel_fore, &ColorScheme::menu_sel_back},
    {"           border                                         2 Green",
     &ColorScheme::menu_border_fore, &ColorScheme::menu_border_back},
    {"Windows    working area                                   3 Cyan",
     &ColorScheme::window_fore, &ColorScheme::window_back},
    {"           message                                        4 Red",
     &ColorScheme::window_msg_fore, &ColorScheme::window_msg_back},
    {"           error                                          5 Magenta",
     &ColorScheme::window_err_fore, &ColorScheme::window_err_back},
    {"Message    normal                                         6 Brown",
     &ColorScheme::message_fore, &ColorScheme::message_back},
    {"           warning                                        7 White",
     &ColorScheme::warning_fore, &ColorScheme::warning_back},
    {"Title      color                                          8 Dark gray",
     &ColorScheme::title_fore, nullptr},
    {"Header     color                                          9 Light blue",
     &ColorScheme::header_fore, nullptr},
    {"Blinking   mode                                          10 Light green",
     &ColorScheme::blink_mode, nullptr},
    {"           cursor                                        11 Light cyan",
     &ColorScheme::cursor_value, nullptr},
    {"                                                         12 Light red", nullptr, nullptr},
    {"                                                         13 Lt. magenta", nullptr, nullptr},
    {"                                                         14 Yellow", nullptr, nullptr},
    {"                                                         15 Bright white", nullptr, nullptr},
}};

// Grid row 0 is window row 4, so the cursor row, 11, is window row 15.
constexpr int window_row(int grid_row) { return 4 + grid_row; }

class ColourSetup {
 public:
  int run() {
    build();
    while (running_) dispatch(key_code(wait_key()));
    leave_working_window();
    return 0;
  }

 private:
  // Cells that do not exist hold -1.
  using Grid = std::array<std::array<std::int16_t, 2>, grid_rows>;

  void build() {
    setup::open_screen(status_line, screen_title, 27);

    for (int r = 0; r < grid_rows; ++r) {
      // `fore` is used unchecked because the first twelve rows all have one; `back` is null from
      // row 8 on.
      grid_[r][0] = color_scheme.*rows[r].fore;
      grid_[r][1] = rows[r].back != nullptr ? color_scheme.*rows[r].back : std::int16_t{-1};
    }

    put_at(2, 3, heading);
    put_at(3, 3, " ");
    for (int r = 0; r < label_rows; ++r) {
      put_at(window_row(r), 3, rows[r].label);
      if (r >= grid_rows) continue;
      for (int c = 0; c < 2; ++c) {
        if (!cell_exists(r, c)) continue;
        show_int(window_row(r), cell_col[c], color_scheme.window_fore, color_scheme.window_back,
                 grid_[r][c], 2);
      }
    }

    // The editors echo in the current colours, so the key loop keeps these.
    use_field_colours();
    mark();
  }

  bool cell_exists(int r, int c) const { return c == 0 || rows[r].back != nullptr; }

  void mark() {
    show_int(window_row(row_), cell_col[col_], color_scheme.menu_sel_fore, color_scheme.menu_sel_back,
             grid_[row_][col_], 2);
  }

  void unmark() {
    show_int(window_row(row_), cell_col[col_], color_scheme.window_fore, color_scheme.window_back,
             grid_[row_][col_], 3);
  }

  // The lowest row of the current column, where the highlight wraps: Up from row 0 goes to row 11
  // in the foreground column but to row 7 in the background column.
  int last_row() const { return col_ == 0 ? cursor_row : last_back_row; }

  void dispatch(KeyCode code) {
    switch (code) {
      case key_down:  // or a typed P
        unmark();
        row_ = row_ == last_row() ? 0 : row_ + 1;
        mark();
        break;
      case key_up:  // or a typed H
        unmark();
        row_ = row_ == 0 ? last_row() : row_ - 1;
        mark();
        break;
      case key_left:   // or a typed K
      case key_right:  // or a typed M
        unmark();
        // 1 - col_ swaps the two columns, so Left and Right do the same. In rows 8 to 11 there is
        // no background cell and the highlight stays where it is.
        if (cell_exists(row_, 1 - col_)) col_ = 1 - col_;
        mark();
        break;
      case key_enter:
        edit();
        break;
      case key_esc:
        running_ = false;
        break;
      case key_alt_s:
        save();
        // The screen closes even when save() had to show an error; color_scheme holds the new
        // values by then.
        running_ = false;
        break;
      default:
        break;
    }
  }

  // The highest value the current cell accepts. Foregrounds reach 31 with blinking on, since
  // set_fore takes 16 and up as blinking colours. The blink cell is read from the grid, so a mode
  // changed but not yet saved already counts.
  int upper_bound() const {
    if (col_ == 1) return 15;
    if (row_ == blink_row) return 1;
    if (row_ == cursor_row) return 15;
    return grid_[blink_row][0] != 0 ? 31 : 15;
  }

  void edit() {
    const int bound = upper_bound();
    std::int16_t value;
    // Asks again until the value is in range. The grid is written only after that, so each retry
    // is given the old value.
    do {
      value = edit_int(window_row(row_), cell_col[col_], grid_[row_][col_], 3);
    } while (value < 0 || value > bound);
    grid_[row_][col_] = value;
  }

  void save() {
    for (int r = 0; r < grid_rows; ++r) {
      color_scheme.*rows[r].fore = grid_[r][0];
      if (rows[r].back != nullptr) color_scheme.*rows[r].back = grid_[r][1];
    }
    // Has to follow the loop, which is what puts the new blink_mode into color_scheme.
    set_blink(color_scheme.blink_mode);
    if (save_color_scheme()) return;
    setup::show_save_error(save_error, static_cast<int>(save_error.size()));
  }

  Grid grid_{};
  int row_ = 0;
  int col_ = 0;
  bool running_ = true;
};

}  // namespace

int colour_setup() {
  // A new object for each call, so the screen opens on the first cell with values read afresh from
  // color_scheme.
  ColourSetup screen_state;
  return screen_state.run();
}

}  // namespace vlm
