/*
 * Pins down the exact text of the conversion log's building blocks: two-digit dates and times,
 * labels, footer, and the tail of an aborted run, whose start line, error heading and error come
 * before the footer.
 */
#include "convert/conversion_log.h"

#include <gtest/gtest.h>

namespace vlm {
namespace {

TEST(ConversionLog, DatesTimesAndLabels) {
  EXPECT_EQ(format_log_date(CalendarTime{1995, 12, 31, 23, 59, 58}), "12/31/95");
  EXPECT_EQ(format_log_date(CalendarTime{2004, 1, 2, 0, 0, 0}), "01/02/04");
  EXPECT_EQ(format_log_date(CalendarTime{2000, 7, 9, 0, 0, 0}), "07/09/00");
  EXPECT_EQ(format_log_time(CalendarTime{1995, 1, 1, 0, 0, 0}), "00:00:00");
  EXPECT_EQ(format_log_time(CalendarTime{1995, 1, 1, 23, 5, 9}), "23:05:09");

  // Equal widths line up the values in one column: "Date" is filled to 17 characters, and the
  // colon and blank make 19.
  for (std::string_view label :
       {log_date_label, log_dir_file_label, log_script_label, log_start_label, log_stop_label})
    EXPECT_EQ(label.size(), 19u) << label;
  EXPECT_EQ(log_footer.size(), 76u);
  EXPECT_EQ(log_footer.find("HALDRON BBS"), 29u);

  EXPECT_EQ(format_log_line(log_date_label, "12/31/95"), "Date             : 12/31/95\r\n");
  EXPECT_EQ(format_abort_tail(CalendarTime{1995, 1, 1, 8, 30, 0}, "X:\\MYCD.DAT"),
            "Start conversion : 08:30:00\r\n\r\nE R R O R S\r\n-----------\r\n"
            "ERROR could not open file X:\\MYCD.DAT\r\n" + std::string(log_footer));
}

}  // namespace
}  // namespace vlm
