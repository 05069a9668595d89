#include "convert/conversion_log.h"

#include <gtest/gtest.h>

namespace vlm {
namespace {

TEST(CollectedList, ColumnWidths) {
  struct Case {
    std::string number, name, length, description, line;
  };
  const Case cases[] = {
      {"1", "DSKCHK.ZIP", "48213", "Disk checker with repair option",
       "1  |DSKCHK.ZIP   48213   Disk checker with repair option\r\n"},
      {"254", "A.B", "0", "x", "254|A.B          0       x\r\n"},
      {"12", "ABCDEFGH.ZIP", "1234567", "Seven", "12 |ABCDEFGH.ZIP 1234567 Seven\r\n"},
      // A length of 10 digits pushes the description three columns to the right.
      {"1", "BIG.ISO", "4294967296", "Big", "1  |BIG.ISO      4294967296 Big\r\n"},
      // Longer numbers are kept whole.
      {"1234", "X.ZIP", "5", "d", "1234|X.ZIP        5       d\r\n"},
      // No description: the line ends with the blank after the length.
      {"3", "NOTE.TXT", "4", "", "3  |NOTE.TXT     4       \r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format_list_line(c.number, c.name, c.length, c.description), c.line) << c.line;
}

TEST(ConversionLog, DatesTimesAndLabels) {
  EXPECT_EQ(format_log_date(CalendarTime{1995, 12, 31, 23, 59, 58}), "12/31/95");
  EXPECT_EQ(format_log_date(CalendarTime{2004, 1, 2, 0, 0, 0}), "01/02/04");
  EXPECT_EQ(format_log_date(CalendarTime{2000, 7, 9, 0, 0, 0}), "07/09/00");
  EXPECT_EQ(format_log_time(CalendarTime{1995, 1, 1, 0, 0, 0}), "00:00:00");
  EXPECT_EQ(format_log_time(CalendarTime{1995, 1, 1, 23, 5, 9}), "23:05:09");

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
