#include <array>

#include "dos/files.h"
#include "scan/directory_file.h"
#include "scan/scanner_screen.h"
#include "scan/working_screen.h"
#include "screen/panel.h"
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

constexpr std::array<std::string_view, 4> alternate_menu = {
    "Append Description", "Change Directory File", "Change CD-DSF Path", "Quit"};

constexpr int cd_row = 3, cd_col = 27, cd_width = 8;
constexpr int alt_row = 6, alt_col = 4, alt_width = 30;

// One whole line without its line end. A line longer than one piece of the
// rewrite's reads is joined from its pieces, so it is rewritten whole.
bool read_whole_line(dos::File& in, std::string& line) {
  std::string piece;
  if (!in.read_line(piece, dir_rewrite_limit)) return false;
  line = piece;
  while (!line.ends_with('\n') && in.read_line(piece, dir_rewrite_limit)) line += piece;
  line = std::string(cut_line_end(line));
  return true;
}

}  // namespace

void append_descriptions(const std::string& cd_name, const std::string& alt_path) {
  if (alt_path.empty()) {
    show_error(" ERROR no alternate path defined ");
    return;
  }
  const std::string home = slot_text(dir_settings.home_dir);
  const std::string dat_path = home + "\\" + cd_name + ".DAT";
  dos::File dat = dos::open(dat_path, dos::Mode::read);
  if (!dat) {
    show_error(" ERROR could not open file " + dat_path + " ");
    return;
  }
  const std::string tmp_path = home + "\\" + cd_name + ".TMP";
  dos::File tmp = dos::open(tmp_path, dos::Mode::write);
  if (!tmp) {
    show_error("ERROR  could not create file " + tmp_path);
    return;
  }

  // Until the .TMP is complete and closed the .DAT is not touched; on any
  // failure the .TMP goes and the .DAT stays as it was.
  auto give_up = [&](const std::string& message) {
    tmp.close();
    dos::remove(tmp_path);
    show_error(message);
  };

  std::string line;
  if (!read_whole_line(dat, line)) {
    give_up(dat.failed() ? " ERROR could not read file " + dat_path + " "
                         : " ERROR directory file " + dat_path + " is empty ");
    return;
  }
  // The converter reads the header and the directory lines with fixed
  // limits and takes the rest of a longer line for a further directory line,
  // which could convert a directory that is not on the CD. Such a line is
  // never written.
  int line_number = 1;
  auto put_line = [&](const std::string& written, std::size_t read_limit) {
    if (written.size() + dir_line_end.size() > read_limit) {
      give_up(" ERROR line " + std::to_string(line_number) +
              " would grow too long, file unchanged ");
      return false;
    }
    panel_add(11, 3, written);
    tmp.write(written + std::string(dir_line_end));
    ++line_number;
    return true;
  };
  if (!put_line(format_alternate_header(line), dir_header_limit)) return;

  std::int16_t k = 1;
  while (read_whole_line(dat, line)) {
    if (!put_line(format_alternate_line(line, alt_path, k), dir_line_limit)) return;
    ++k;
  }
  if (dat.failed()) {
    give_up(" ERROR could not read file " + dat_path + " ");
    return;
  }
  dat.close();
  if (!tmp.close()) {
    dos::remove(tmp_path);
    show_error(" ERROR could not write file " + tmp_path + " ");
    return;
  }
  // One rename replaces the old file by the new one, so a failure leaves
  // one of them whole.
  if (!dos::rename(tmp_path, dat_path)) {
    show_error(" ERROR could not rename file " + tmp_path + " ");
  }
}

int alternate_descriptions(std::string& cd_name) {
  draw_working_screen(alternate_title, 8, alternate_labels);
  if (!cd_name.empty() && cd_name[0] != ' ') {
    put_at(cd_row, cd_col, blanks(12));
    put_at(cd_row, cd_col, cd_name);
  } else if (edit_upper_field(cd_row, cd_col, cd_name, cd_width, cd_width)) {
    put_at(cd_row, cd_col, cd_name);
  }

  std::string alt_path;
  if (edit_upper_field(alt_row, alt_col, alt_path, alt_width, alt_width + 1)) {
    put_at(alt_row, alt_col, alt_path);
  }

  run_screen_menu(3, 50, alternate_menu, [&](int choice) {
    switch (choice) {
      case 0:
        append_descriptions(cd_name, alt_path);
        return false;
      case 1:
        edit_upper_field(cd_row, cd_col, cd_name, cd_width, cd_width);
        put_at(cd_row, cd_col, cd_name);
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
