/*
 * Splits and builds the text lines of the directory file and the paths of the working files. A
 * header yields a name and the alternate flag, and that flag tells split_dir_line whether to look
 * for a third field, so the header has to be split first. The format functions write fields two
 * blanks apart, which the split functions read back, and leave the line end to the caller. Several
 * functions come in pairs, where the form that fills a caller's string lets a loop reuse its
 * storage.
 */
#include "scan/directory_file.h"

#include <cstring>

#include <algorithm>
#include <array>
#include <charconv>

#include "settings/app_state.h"
#include "settings/dir_settings.h"

namespace vlm {

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

DirHeader split_dir_header(std::string_view line) {
  DirHeader header;
  std::size_t end = 0;
  while (end < line.size() && line[end] != ' ' && !is_line_end(line[end])) ++end;
  header.script_name = std::string(line.substr(0, end));
  // A name followed by CR LF stays plain, since the LF left after the CR is skipped; a second
  // blank after the name is already enough to set the flag.
  if (end < line.size()) {
    // Only what follows the single character that ended the name counts.
    for (std::size_t i = end + 1; i < line.size(); ++i) {
      if (!is_line_end(line[i])) {
        header.alternate = true;
        break;
      }
    }
  }
  // A header whose name field is the mark itself is never alternate, whatever follows it.
  if (header.script_name == alternate_mark) header.alternate = false;
  return header;
}

DirLine split_dir_line(std::string_view line, bool alternate) {
  DirLine result;
  split_dir_line(result, line, alternate);
  return result;
}

void split_dir_line(DirLine& out, std::string_view line, bool alternate) {
  // The one walk splits every line it writes: the path, the long field, is
  // found by a search instead of a test per character.
  std::size_t pos = 0;
  while (pos < line.size() && line[pos] == ' ') ++pos;
  std::size_t start = pos;
  // Without a blank, find gives npos and min turns it into the line's size: the path takes all
  // that is left and the number comes out empty.
  pos = std::min(line.find(' ', start), line.size());
  out.path.assign(line.substr(start, pos - start));

  while (pos < line.size() && (line[pos] == ' ' || is_line_end(line[pos]))) ++pos;
  start = pos;
  while (pos < line.size() && line[pos] != ' ' && !is_line_end(line[pos])) ++pos;
  out.number.assign(line.substr(start, pos - start));

  // `out` may still hold the previous line's fields, so this one is emptied even when no third
  // field is read.
  out.descr_path.clear();
  if (alternate && pos < line.size()) {
    ++pos;  // the character that ended field 2
    while (pos < line.size() && line[pos] == ' ') ++pos;
    out.descr_path.assign(cut_line_end(line.substr(pos)));
  }
}

std::string_view cut_line_end(std::string_view line) {
  // Called for every entry of a description file: two vector searches cost
  // a fraction of a test per character.
  if (line.empty()) return line;
  std::size_t end = line.size();
  if (const void* cr = std::memchr(line.data(), '\r', end)) end = static_cast<std::size_t>(static_cast<const char*>(cr) - line.data());
  // This search covers only what lies before a CR already found, so the earlier of the two ends
  // the line: "ab\r\n" is cut to 2 characters.
  if (const void* lf = std::memchr(line.data(), '\n', end)) end = static_cast<std::size_t>(static_cast<const char*>(lf) - line.data());
  return line.substr(0, end);
}

void join_dos_path(std::string& out, std::string_view dir, std::string_view name) {
  // `dir` goes in unchecked and a backslash always follows, so it should come without one at its
  // end. `name` must not point into `out`, which is overwritten first.
  out.assign(dir);
  out += '\\';
  out += name;
}

std::string join_dos_path(std::string_view dir, std::string_view name) {
  std::string out;
  out.reserve(dir.size() + 1 + name.size());
  join_dos_path(out, dir, name);
  return out;
}

std::string working_file_name(std::string_view cd, WorkingFile file) {
  // Indexed by the value of the WorkingFile enumerator, so both orders must agree.
  static constexpr std::array<std::string_view, 4> extensions = {".DAT", ".TMP", ".LOG", ".ALL"};
  std::string name(cd);
  name += extensions[static_cast<std::size_t>(file)];
  return name;
}

std::string working_file_path(std::string_view dir, std::string_view cd, WorkingFile file) {
  return join_dos_path(dir, working_file_name(cd, file));
}

std::string scanner_home() { return home_path; }

std::string directory_file_home() { return slot_text(dir_settings.home_dir); }

std::string format_dir_line(std::string_view relative_path, int number) {
  std::string out;
  format_dir_line(out, relative_path, number);
  return out;
}

void format_dir_line(std::string& out, std::string_view relative_path, int number) {
  // Room for any 32-bit int, at most 11 characters with its sign, so the result of to_chars needs
  // no error check.
  std::array<char, 16> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
  const std::size_t count = static_cast<std::size_t>(end - digits.data());
  out.clear();
  out.reserve(relative_path.size() + 2 + count);
  out += relative_path;
  out += "  ";
  out.append(digits.data(), count);
}

std::string format_alternate_header(std::string_view header_text) {
  std::string out(header_text);
  out += "  ";
  out += alternate_mark;
  return out;
}

std::string format_alternate_line(std::string_view line_text, std::string_view alt_dir, int k) {
  // With `k` 3 and the folder D:\ALT, the line "SUB  12" becomes "SUB  12  D:\ALT\xxx3.yyy"; `k`
  // is independent of the number already in the line.
  std::string out(line_text);
  out += "  ";
  out += alt_dir;
  out += "\\xxx";
  out += std::to_string(k);
  out += ".yyy";
  return out;
}

}  // namespace vlm
