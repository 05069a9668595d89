/*
 * Runs the screen that rewrites a directory file into its alternate form. The CD name and the
 * alternate path are asked for first, then a menu repeats until Quit. Its handler holds both texts
 * by reference, so a field changed from the menu is what the next append uses. The rewrite gets a
 * report object that puts finished lines into the panel and turns failures into messages.
 */
#include <array>

#include "scan/screens/scanner_screen.h"
#include "screen/panel.h"
#include "screen/working_screen.h"
#include "settings/app_state.h"
#include "settings/dir_settings.h"

namespace vlm {

namespace {

constexpr std::string_view alternate_title =
    " A L T E R N A T E  C D - D E S C R I P T I O N   F I L E S ";

constexpr std::array<std::string_view, 9> alternate_labels = {
    " ",
    "     Directory - File : ",
    " ",
    " Path of alternate CD Description - File ",
    " ",
    " ",
    " ",
    " ",
    " Directory",
};

// The position of an entry is the choice number tested in alternate_descriptions, so the two must
// change together.
constexpr std::array<std::string_view, 4> alternate_menu = {
    "Append Description", "Change Directory File", "Change CD-DSF Path", "Quit"};

constexpr int cd_row = 3, cd_col = 27, cd_width = 8;
constexpr int alt_row = 6, alt_col = 4, alt_width = 30;

}  // namespace

void ScreenRewriteReport::written(const std::string& line) { panel_add(11, 3, line); }

void ScreenRewriteReport::failed(const RewriteFailure& failure) {
  using Kind = RewriteFailure::Kind;
  // There is no default case, which lets a compiler warn when a new Kind has no message here.
  switch (failure.kind) {
    case Kind::no_alternate_path:
      show_error(" ERROR no alternate path defined ");
      return;
    case Kind::not_opened:
      show_error(" ERROR could not open file " + failure.path + " ");
      return;
    case Kind::not_created:
      show_error("ERROR  could not create file " + failure.path);
      return;
    case Kind::not_read:
      show_error(" ERROR could not read file " + failure.path + " ");
      return;
    case Kind::empty:
      show_error(" ERROR directory file " + failure.path + " is empty ");
      return;
    case Kind::line_too_long:
      show_error(" ERROR line " + std::to_string(failure.line) + " would grow too long, file unchanged ");
      return;
    case Kind::too_many_lines:
      show_error(" ERROR line " + std::to_string(failure.line) + " passes 32767 directories, file unchanged ");
      return;
    case Kind::not_written:
      show_error(" ERROR could not write file " + failure.path + " ");
      return;
    case Kind::not_renamed:
      show_error(" ERROR could not rename file " + failure.path + " ");
      return;
  }
}

void append_descriptions(const std::string& cd, const std::string& alt_path) {
  ScreenRewriteReport report;
  rewrite_alternate(rewrite_job(cd, alt_path), report);
}

int alternate_descriptions(std::string& cd) {
  draw_working_screen(alternate_title, 8, alternate_labels);
  // A name accepted by is_cd_named is shown without asking. The blanks go first because a shorter
  // name would leave old characters to its right.
  if (is_cd_named(cd)) {
    put_at(cd_row, cd_col, blanks(12));
    put_at(cd_row, cd_col, cd);
  } else if (edit_upper_field(cd_row, cd_col, cd, cd_width, cd_width)) {
    put_at(cd_row, cd_col, cd);
  }

  // The path lives only as long as this call, so it starts empty on each visit.
  std::string alt_path;
  if (edit_upper_field(alt_row, alt_col, alt_path, alt_width, alt_width + 1)) {
    put_at(alt_row, alt_col, alt_path);
  }

  // The handler's result decides whether the menu goes on: false opens it again, true ends it.
  run_screen_menu(3, 50, alternate_menu, [&](int choice) {
    switch (choice) {
      case 0:
        append_descriptions(cd, alt_path);
        return false;
      case 1:
        // The result is not needed here, since the field is redrawn from cd whether or not
        // something was typed. As cd is a reference, the caller sees the new name too.
        edit_upper_field(cd_row, cd_col, cd, cd_width, cd_width);
        put_at(cd_row, cd_col, cd);
        return false;
      case 2:
        edit_upper_field(alt_row, alt_col, alt_path, alt_width, alt_width + 1);
        put_at(alt_row, alt_col, alt_path);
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
