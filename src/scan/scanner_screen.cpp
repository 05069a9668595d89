#include "scan/scanner_screen.h"

#include <algorithm>
#include <array>
#include <vector>

#include "dos/files.h"
#include "dos/identity.h"
#include "dos/search.h"
#include "platform/platform.h"
#include "scan/directory_file.h"
#include "scan/working_screen.h"
#include "screen/color_scheme.h"
#include "screen/editors.h"
#include "screen/menus.h"
#include "screen/panel.h"
#include "screen/speaker.h"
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

constexpr std::array<std::string_view, 4> scanner_menu = {
    "Start Dir-Scan", "Change CD-ROM", "Change Script-Filename", "Quit"};

// Vertical line, slash, horizontal line, vertical line, backslash.
constexpr std::array<std::string_view, 5> spinner_frames = {"\xB3", "/", "\xC4", "\xB3", "\\"};

constexpr int name_col = 27;
constexpr int cd_row = 3;
constexpr int script_row = 5;
constexpr int cd_width = 8;
constexpr int script_width = 12;

// The walk strips the drive ("D:\") from every path it lists.
constexpr std::size_t drive_prefix = 3;

std::int16_t spinner_index = 0;

std::string below_drive(std::string_view path) {
  return std::string(path.size() > drive_prefix ? path.substr(drive_prefix) : std::string_view{});
}

bool defined(const std::string& name) { return !name.empty() && name[0] != ' '; }

// The CD-name field; true when a name was typed.
bool prompt_cd_name(std::string& cd_name) {
  if (!edit_upper_field(cd_row, name_col, cd_name, cd_width, cd_width)) return false;
  put_at(cd_row, name_col, cd_name);
  return true;
}

void advance_spinner() {
  put_at(10, 16, spinner_frames[static_cast<std::size_t>(spinner_index)]);
  spinner_index = static_cast<std::int16_t>((spinner_index + 1) % spinner_frames.size());
}

bool drive_searchable(std::string_view drive) {
  const std::optional<std::string> pattern = join_path(drive, "*.");
  dos::Search search;
  dos::FindEntry entry;
  return pattern && search.first(*pattern, dos::attr_directory, entry);
}

void start_scan(const std::string& cd_name, const std::string& script_name) {
  if (!defined(cd_name)) {
    show_error(" ERROR directory filename not not defined ");
    return;
  }
  // A drive that cannot be searched at all (no drive entry, a CD that is not
  // mounted, an unreadable root) would give an empty file that looks like a
  // disc without descriptions; the older directory file is kept instead.
  const std::string drive = slot_text(dir_settings.cdrom_drive);
  if (!drive_searchable(drive)) {
    show_error(" ERROR could not open file " + drive + " ");
    return;
  }
  const std::string path = home_path + "\\" + cd_name + ".DAT";
  // The new file is written beside the old one and takes its place only when
  // whole, so a full disk or a termination signal in the middle of a scan
  // leaves the older directory file as it was. A folder that refuses the
  // temporary file still gets the file written in place.
  const std::string temp = path + ".new";
  dos::File out = dos::open(temp, dos::Mode::write);
  const bool in_place = !out;
  if (in_place) out = dos::open(path, dos::Mode::write);
  if (!out) {
    show_error(" ERROR could not open file " + path + " ");
    return;
  }
  struct Unfinished {
    const std::string& temp;
    bool pending;
    ~Unfinished() {
      if (pending) dos::remove(temp);
    }
  } unfinished{temp, !in_place};
  erase_message();
  // Before a script name was typed or proposed, the header names the
  // script file after the current CD.
  const std::string header = script_name.empty() ? cd_name + ".BBS" : script_name;
  out.write(header + std::string(dir_line_end));
  std::int16_t dir_number = 1;
  spinner_index = 0;
  walk_directory(drive, out, dir_number);
  // A directory file that did not reach the disk whole is no success.
  if (!out.close() || (!in_place && !dos::rename(temp, path))) {
    show_error(" ERROR could not write file " + path + " ");
    return;
  }
  unfinished.pending = false;
  show_success(" Scanning successful finished ");
}

}  // namespace

std::optional<std::string> join_path(std::string_view dir, std::string_view name) {
  std::string joined(dir);
  if (!(dir.ends_with('\\') || name.starts_with('\\'))) joined += '\\';
  joined += name;
  if (joined.size() > path_capacity) return std::nullopt;
  return joined;
}

namespace {

// Names a directory the walk leaves out, with everything below it.
void panel_skip(std::string_view why, std::string_view dir, std::string_view name) {
  std::string shown(dir);
  shown += '\\';
  shown += name;
  panel_add(11, 3, "SKIP " + std::string(why) + " " + below_drive(shown));
}

// `inside` holds the directories from the start of the walk down to `dir`.
void walk_below(std::string_view dir, dos::File& out, std::int16_t& dir_number,
                std::vector<dos::DirIdentity>& inside) {
  const std::optional<std::string> pattern = join_path(dir, "*.");
  if (!pattern) return;
  const std::string descr_name = slot_text(dir_settings.descr_name);
  dos::Search search;
  dos::FindEntry entry;
  bool more = search.first(*pattern, dos::attr_directory, entry);
  while (more) {
    platform().poll();
    advance_spinner();
    const dos::FindEntry found = entry;
    const std::string& name = found.name;
    const std::optional<std::string> path = join_path(dir, name);
    more = search.next(entry);
    if (name == "." || name == "..") continue;
    // An ordinary file holds neither a description file nor entries, so
    // testing and searching it could add nothing.
    if ((found.attributes & dos::attr_directory) == 0) continue;

    // A directory whose path, description-file path or directory line passes
    // what the walk and the converter hold is left out with everything below
    // it (their paths are longer still), and named in the panel.
    const std::optional<std::string> test = path ? join_path(*path, descr_name) : std::nullopt;
    const std::string line = test ? format_dir_line(below_drive(*path), dir_number) : std::string();
    if (!test || line.size() + dir_line_end.size() > dir_line_limit) {
      panel_skip("path too long", dir, name);
      continue;
    }
    // A link back to a directory the walk is inside would lead it round and
    // round; it is neither listed nor entered.
    const dos::DirIdentity id{found.device, found.inode};
    if (std::find(inside.begin(), inside.end(), id) != inside.end()) {
      panel_skip("loop", dir, name);
      continue;
    }

    // The description file is only tested for: whether it would open for
    // reading, asked without opening it.
    if (dos::regular_file_length(*test)) {
      panel_add(11, 3, line);
      out.write(line + std::string(dir_line_end));
      ++dir_number;
    }
    inside.push_back(id);
    walk_below(*path, out, dir_number, inside);
    inside.pop_back();
  }
}

}  // namespace

void walk_directory(std::string_view dir, dos::File& out, std::int16_t& dir_number) {
  std::vector<dos::DirIdentity> inside;
  if (const std::optional<dos::DirIdentity> root = dos::directory_identity(dir)) inside.push_back(*root);
  walk_below(dir, out, dir_number, inside);
}

int edit_script_name(std::string& dest, int row, int col) {
  for (;;) {
    use_field_colours();
    put_at(row, col, blanks(script_width));
    std::string typed;
    const int count = edit_string(row, col, typed, script_width);
    upper_case(typed);
    if (count == 0) {
      use_window_colours();
      put_at(row, col, blanks(script_width));
      return -1;
    }
    const std::size_t point = typed.find('.');
    if (point != std::string::npos && point >= 1 && point <= 8) {
      dest = typed;
      use_window_colours();
      put_at(row, col, blanks(script_width));
      put_at(row, col, dest);
      return 1;
    }
    beep(machine_speed.beep_length);
  }
}

int directory_scanner(std::string& cd_name) {
  draw_working_screen(scanner_title, 21, scanner_labels);
  put_at(7, name_col, slot_text(dir_settings.descr_name));

  std::string script_name;
  if (prompt_cd_name(cd_name)) {
    script_name = cd_name + ".BBS";
    put_at(script_row, name_col, script_name);
  }

  run_screen_menu(3, 50, scanner_menu, [&](int choice) {
    switch (choice) {
      case 0:
        start_scan(cd_name, script_name);
        return false;
      case 1:
        prompt_cd_name(cd_name);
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
