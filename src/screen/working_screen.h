#pragma once
// What the scanner, the alternate-description editor and the converter share:
// the working window with its outer frame, label column and lower box, the
// message line at row 21 and the way the screens are left.
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "screen/working_window.h"
#include "text/text.h"

namespace vlm {

constexpr int message_row = 21;
constexpr int message_col = 13;
// The scanner's and the alternate editor's message line is erased with this
// many blanks, so none of their messages is longer.
constexpr int message_width = 62;

// `width` blanks over the message line, in the current colours. Each screen
// erases its own width.
void blank_message_line(int width);

// Window rows 3-24, columns 2-79, cleared in the window colours; then the
// outer frame, the title on its top edge, `labels` one per row from row 2 at
// column 3, the lower box of rows 9-20 and "Message : " at (21, 3).
void draw_working_screen(std::string_view title, int title_col,
                         std::span<const std::string_view> labels);

// Cuts a message to the width of the message line.
std::string fit_message(std::string_view text);
// An error: warning colours, the text at (21, 13), a beep, the pause, then
// the line erased in the window colours.
void show_error(std::string_view text);
// A success message: it stays until the next message.
void show_success(std::string_view text);
// The message line erased over message_width cells in the window colours.
void erase_message();

// One input field: `blank_cells` blanks in the field colours, the editor of
// `width` characters, the blanks again in the window colours. What was typed
// replaces `value`, upper-cased; true when anything was typed (else `value`
// is unchanged and the field stays blank).
bool edit_upper_field(int row, int col, std::string& value, int width, int blank_cells);

// The command menu of a working screen: the pull-down at (row, col), saving
// the screen under it, on its first item at the first opening and where it
// was left at later ones. `act` gets each choice (Esc, Left and Right
// included) and returns true to leave the loop.
void run_screen_menu(int row, int col, std::span<const std::string_view> items,
                     const std::function<bool(int choice)>& act);

}  // namespace vlm
