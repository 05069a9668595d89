#include "convert/script_format.h"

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

}  // namespace
}  // namespace vlm
