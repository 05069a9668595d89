/*
 * Builds pieces of the log as strings and leaves writing them to the caller; the abort tail reuses
 * the line and time formatters.
 */
#include "convert/conversion_log.h"

namespace vlm {

namespace {

void append_two_digits(std::string& out, int value) {
  // The remainder of a negative value is negative, so 100 is added before the second one: 2024
  // gives 24, -3 gives 97.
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
  // The heading starts with its own CR LF, which leaves a blank line below the start time.
  out += log_errors_heading;
  out += "ERROR could not open file ";
  out += path;
  out += "\r\n";
  out += log_footer;
  return out;
}

}  // namespace vlm
