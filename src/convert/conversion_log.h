#pragma once
// Texts of the conversion log <cd>.LOG. Every line ends in CR LF except the
// log's footer, which is the last thing in the file.
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vlm {

constexpr std::string_view log_title = "\r\nC O N V E R T E R  L O G\r\n";
constexpr std::string_view log_errors_heading = "\r\nE R R O R S\r\n-----------\r\n";
constexpr std::string_view log_footer =
    "---------------------------- HALDRON BBS -----------------------------------";

// Labels of the log's value lines; all 19 characters, so the values line up.
constexpr std::string_view log_date_label = "Date             : ";
constexpr std::string_view log_dir_file_label = "Directory File   : ";
constexpr std::string_view log_script_label = "Script File      : ";
constexpr std::string_view log_start_label = "Start conversion : ";
constexpr std::string_view log_stop_label = "Stop conversion  : ";

// "MM/DD/YY" and "HH:MM:SS".
std::string format_log_date(const CalendarTime& t);
std::string format_log_time(const CalendarTime& t);

// "<label><value>\r\n".
std::string format_log_line(std::string_view label, std::string_view value);

// The tail of a log whose run stopped because `path` could not be opened:
// start time, errors heading, the failure and the footer.
std::string format_abort_tail(const CalendarTime& now, std::string_view path);

}  // namespace vlm
