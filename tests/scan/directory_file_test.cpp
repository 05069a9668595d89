#include "scan/directory_file.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

namespace vlm {
namespace {

TEST(DirectoryFileHeader, NameAndForm) {
  struct Case {
    std::string line;
    std::string name;
    bool alternate;
  };
  const Case cases[] = {
      {"MYCD.BBS\r\n", "MYCD.BBS", false},
      {"MYCD.BBS  AP\r\n", "MYCD.BBS", true},
      {"MYCD.BBS  AP  AP\r\n", "MYCD.BBS", true},
      {"MYCD.BBS", "MYCD.BBS", false},         // header cut by the read limit
      {"MYCD.BBS \r\n", "MYCD.BBS", false},     // only line end after the ending blank
      {"MYCD.BBS\rX\n", "MYCD.BBS", true},      // anything but CR and LF counts
      {"MYCD.BBS\r\n\n", "MYCD.BBS", false},
      {"AP  AP\r\n", "AP", false},              // the name "AP" never marks the form
      {"\r\n", "", false},
      {" MYCD.BBS\r\n", "", true},
      {"", "", false},
  };
  for (const Case& c : cases) {
    const DirHeader h = split_dir_header(c.line);
    EXPECT_EQ(h.script_name, c.name) << testing::PrintToString(c.line);
    EXPECT_EQ(h.alternate, c.alternate) << testing::PrintToString(c.line);
  }
}

TEST(DirectoryFileLine, Fields) {
  struct Case {
    std::string line;
    bool alternate;
    std::string path, number, descr;
  };
  const Case cases[] = {
      {"GAMES\\ARCADE  2\r\n", false, "GAMES\\ARCADE", "2", ""},
      {"   GAMES  12\r\n", false, "GAMES", "12", ""},
      {"GAMES  1  D:\\DESCR\\xxx1.yyy\r\n", false, "GAMES", "1", ""},  // plain form ignores field 3
      {"GAMES  1  D:\\DESCR\\xxx1.yyy\r\n", true, "GAMES", "1", "D:\\DESCR\\xxx1.yyy"},
      {"GAMES  1     D:\\X\\xxx1.yyy  \r\n", true, "GAMES", "1", "D:\\X\\xxx1.yyy  "},
      {"GAMES  1  D:\\A\\xxx1.yyy  D:\\B\\xxx1.yyy\r\n", true, "GAMES", "1",
       "D:\\A\\xxx1.yyy  D:\\B\\xxx1.yyy"},
      {"GAMES  1\r\n", true, "GAMES", "1", ""},
      {"GAMES  1", true, "GAMES", "1", ""},
      {"GAMES\r\n", false, "GAMES\r\n", "", ""},  // only a blank ends field 1
      {"GAMES  \r\n", false, "GAMES", "", ""},
      {"\r\n", false, "\r\n", "", ""},
      {"", false, "", "", ""},
      {"     ", true, "", "", ""},
      {"UTILS  1234\r\n", false, "UTILS", "1234", ""},
      // Field 2 is the next run of characters other than blank, CR and LF.
      {"GAMES \r7\r\n", false, "GAMES", "7", ""},
      {"GAMES \r7  D:\\X\\xxx1.yyy\r\n", true, "GAMES", "7", "D:\\X\\xxx1.yyy"},
  };
  for (const Case& c : cases) {
    const DirLine d = split_dir_line(c.line, c.alternate);
    const std::string where = testing::PrintToString(c.line) + (c.alternate ? " alternate" : " plain");
    EXPECT_EQ(d.path, c.path) << where;
    EXPECT_EQ(d.number, c.number) << where;
    EXPECT_EQ(d.descr_path, c.descr) << where;
  }
}

TEST(DirectoryFileWriters, LinesReadBackAsWritten) {
  EXPECT_EQ(format_dir_line("GAMES\\ARCADE", 2), "GAMES\\ARCADE  2");
  EXPECT_EQ(format_alternate_header(cut_line_end("MYCD.BBS\r\n")), "MYCD.BBS  AP");
  EXPECT_EQ(format_alternate_line(cut_line_end("GAMES  1\r\n"), "D:\\DESCR", 1),
            "GAMES  1  D:\\DESCR\\xxx1.yyy");
  // Whichever of CR and LF comes first ends the text.
  for (const auto& [line, text] : std::vector<std::pair<std::string_view, std::string_view>>{
           {"A\rB\n", "A"}, {"AB\nC\rD", "AB"}, {"\r\n", ""}, {"", ""}, {"NO END", "NO END"}}) {
    EXPECT_EQ(cut_line_end(line), text) << line;
  }

  // What the writers produce, the readers split back into the same fields.
  const std::string header = format_alternate_header("MYCD.BBS") + std::string(dir_line_end);
  const DirHeader h = split_dir_header(header);
  EXPECT_EQ(h.script_name, "MYCD.BBS");
  EXPECT_TRUE(h.alternate);
  const std::string line =
      format_alternate_line(format_dir_line("UTILS\\DISK", 254), "D:\\DESCR", 3) + std::string(dir_line_end);
  const DirLine d = split_dir_line(line, true);
  EXPECT_EQ(d.path, "UTILS\\DISK");
  EXPECT_EQ(d.number, "254");
  EXPECT_EQ(d.descr_path, "D:\\DESCR\\xxx3.yyy");

  // A second rewrite puts a second "AP" behind the first; the form stays alternate.
  const DirHeader twice = split_dir_header(format_alternate_header(cut_line_end(header)) + "\r\n");
  EXPECT_EQ(twice.script_name, "MYCD.BBS");
  EXPECT_TRUE(twice.alternate);
}

}  // namespace
}  // namespace vlm
