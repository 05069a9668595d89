#include "convert/script_format.h"

namespace vlm {

namespace {

void append_padded(std::string& out, std::string_view text, std::size_t width) {
  out += text;
  if (text.size() < width) out.append(width - text.size(), ' ');
}

}  // namespace

std::string directory_tag(std::string_view number) {
  std::string tag = "(TR_CDDIR)  ";
  tag += number;
  return tag;
}

std::string directory_header(std::string_view tag, std::string_view dir_path) {
  std::string out(tag);
  out += "  ";
  out += dir_path;
  out += "\r\n";
  return out;
}

void format_entry_line(std::string& out, std::string_view file_name, std::string_view length_text,
                       std::string_view description) {
  out.assign(file_name);
  out += "  ";
  out += length_text;
  out += "  ";
  out += description;
}

void format_list_line(std::string& out, std::string_view dir_number, std::string_view file_name,
                      std::string_view length_text, std::string_view description) {
  out.clear();
  append_padded(out, dir_number, 3);
  out += '|';
  append_padded(out, file_name, 12);
  out += ' ';
  append_padded(out, length_text, 7);
  out += ' ';
  out += description;
  out += "\r\n";
}

std::string format_list_line(std::string_view dir_number, std::string_view file_name,
                             std::string_view length_text, std::string_view description) {
  std::string out;
  format_list_line(out, dir_number, file_name, length_text, description);
  return out;
}

}  // namespace vlm
