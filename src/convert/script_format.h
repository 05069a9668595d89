#pragma once
// The lines a conversion writes for the BBS: the script file's directory
// header and entry lines, and the collected file list's lines. Each is built
// from its fields alone.
#include <string>
#include <string_view>

namespace vlm {

// The tag that starts a directory's header: "(TR_CDDIR)  <number>".
std::string directory_tag(std::string_view number);
// A directory's header line: its tag, two blanks, its path on the CD, CR LF.
std::string directory_header(std::string_view tag, std::string_view dir_path);
// The same two into `out`, replacing what it held (its capacity is reused).
void directory_tag(std::string& out, std::string_view number);
void directory_header(std::string& out, std::string_view tag, std::string_view dir_path);

// An entry line, "<name>  <length>  <description>" and CR LF, into `out`,
// replacing what it held (its capacity is reused).
void format_entry_line(std::string& out, std::string_view file_name, std::string_view length_text,
                       std::string_view description);

// One collected file list line: the directory number in 3 columns, "|", the
// file name in 12, a blank, the length in at least 7, a blank, the
// description, CR LF. Longer fields keep their full width.
std::string format_list_line(std::string_view dir_number, std::string_view file_name,
                             std::string_view length_text, std::string_view description);
// The same line into `out`, replacing what it held (its capacity is reused).
void format_list_line(std::string& out, std::string_view dir_number, std::string_view file_name,
                      std::string_view length_text, std::string_view description);

}  // namespace vlm
