#pragma once
// The directory file <cd>.DAT: its header line names the script file, each
// further line lists one CD directory with its running number and, in the
// alternate form, the description file to read instead of the directory's own.
// Fields are separated by two blanks; every line ends in CR LF.
#include <cstddef>
#include <string>
#include <string_view>

namespace vlm {

// Read limits (characters per read, line end included).
constexpr std::size_t dir_header_limit = 49;     // header line, both readers
constexpr std::size_t dir_rewrite_limit = 49;    // directory lines, alternate rewrite
constexpr std::size_t dir_line_limit = 249;      // directory lines, conversion run
// The directory counter is 16 bits wide: the last number a directory line
// (and an alternate description file's name) can take.
constexpr int last_dir_number = 32767;

constexpr std::string_view dir_line_end = "\r\n";
constexpr std::string_view alternate_mark = "AP";

struct DirHeader {
  std::string script_name;  // up to the first blank, CR or LF
  bool alternate = false;   // directory lines carry a description file path
};

// Splits a header line as read (line end included or not). The alternate
// form is on when something other than CR and LF follows the character that
// ends the name, unless the name itself is "AP".
DirHeader split_dir_header(std::string_view line);

struct DirLine {
  std::string path;        // field 1: path below the CD root, e.g. GAMES\ARCADE
  std::string number;      // field 2 as text; empty when the line has none
  std::string descr_path;  // field 3 (alternate form only); empty when missing
};

// Splits a directory line as read. Field 1 ends at the first blank only (so a
// line without a number keeps its line end in field 1); field 2 is the next
// run of characters other than blank, CR and LF; field 3 is the rest after
// the character that ended field 2, leading blanks skipped, up to the first
// CR or LF.
DirLine split_dir_line(std::string_view line, bool alternate);
// The same into `out`, reusing the capacity of its fields.
void split_dir_line(DirLine& out, std::string_view line, bool alternate);

bool is_line_end(char c);
// The text of a line up to its first CR or LF.
std::string_view cut_line_end(std::string_view line);

// "<dir>\<name>", one backslash put between them; the second form replaces
// `out` with it, reusing its capacity.
std::string join_dos_path(std::string_view dir, std::string_view name);
void join_dos_path(std::string& out, std::string_view dir, std::string_view name);

// The working files of a CD: "<cd>.DAT" (the directory file), "<cd>.TMP" (the
// alternate rewrite's new directory file), "<cd>.LOG" and "<cd>.ALL".
// The name alone, as the editor commands give it relative to the current
// directory, and the path in `dir`.
enum class WorkingFile { directory, rewrite, log, list };
std::string working_file_name(std::string_view cd, WorkingFile file);
std::string working_file_path(std::string_view dir, std::string_view cd, WorkingFile file);

// The folders <cd>.DAT lies in. The scanner writes it into home_path, the
// home found at start-up; the alternate rewrite and the conversion read it
// (and the rewrite writes its .TMP) in the folder of the home_dir setting.
// The two are the same folder while the setting names the home and are never
// compared: after the setting was changed the readers report that they could
// not open their own path, or read an older file that lies there.
std::string scanner_home();
std::string directory_file_home();

// Lines as the writers format them, without line end (append dir_line_end):
// plain directory line "<path>  <number>"
std::string format_dir_line(std::string_view relative_path, int number);
void format_dir_line(std::string& out, std::string_view relative_path, int number);
// alternate header "<header>  AP" from the header text without its line end
std::string format_alternate_header(std::string_view header_text);
// alternate directory line "<line>  <alt_dir>\xxx<k>.yyy" from the line
// without its line end
std::string format_alternate_line(std::string_view line_text, std::string_view alt_dir, int k);

}  // namespace vlm
