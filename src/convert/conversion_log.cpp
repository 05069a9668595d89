#include "convert/conversion_log.h"

namespace vlm {

namespace {

void append_two_digits(std::string& out, int value) {
  value = ((value % 100) + 100) % 100;
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

std::string three_pairs(int a, int b, int c, char separator) {
  std::string out;
  append_two_digits(out, a);
  out += separator;
  append_two_digits(out, b);
  out += separator;
  append_two_digits(out, c);
  return out;
}

void append_padded(std::string& out, std::string_view text, std::size_t width) {
  out += text;
  if (text.size() < width) out.append(width - text.size(), ' ');
}

}  // namespace

std::string format_log_date(const CalendarTime& t) { return three_pairs(t.month, t.day, t.year, '/'); }

std::string format_log_time(const CalendarTime& t) { return three_pairs(t.hour, t.minute, t.second, ':'); }

std::string format_log_line(std::string_view label, std::string_view value) {
  std::string out(label);
  out += value;
  out += "\r\n";
  return out;
}

std::string format_abort_tail(const CalendarTime& now, std::string_view path) {
  std::string out = format_log_line(log_start_label, format_log_time(now));
  out += log_errors_heading;
  out += "ERROR could not open file ";
  out += path;
  out += "\r\n";
  out += log_footer;
  return out;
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
