/*
 * Runs description passes over archives built in a temporary drive D and checks the text files
 * left under DIZ/MYCD. A pass goes through prepare(), then visit() for each directory with the
 * number that names its output file, then finish(), which removes an earlier pass's files and
 * writes what waited for the disc's majority. A directory's own list comes first and lines for
 * unlisted archives follow. Damaged archives and kinds without a reader add no line and go to the
 * report instead.
 */
#include "diz/diz_pass.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "diz/directory_diz.h"
#include "dos/directory.h"
#include "dos/paths.h"
#include "support/test_machine.h"
#include "testkit/archive_maker.h"

namespace vlm::diz {
namespace {

namespace fs = std::filesystem;

// Joins a path with the name of its outcome or kind, so that a test compares whole vectors and
// sees the order of the reports too.
class Recorded : public DizReport {
 public:
  void archive_failed(const std::string& path, DizOutcome why) override {
    failed.push_back(path + " " + std::string(outcome_name(why)));
  }
  void no_reader(const std::string& path, ArchiveKind kind) override {
    no_reader_paths.push_back(path + " " + std::string(kind_name(kind)));
  }
  void file_failed(const std::string& path, FileStep, const std::optional<dos::Failure>&) override {
    files.push_back(path);
  }
  std::vector<std::string> failed, no_reader_paths, files;
};

class DizPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp.path / "drives" / "D");
    dos::set_home(tmp.path.string());
  }
  void put(const std::string& relative, const std::string& bytes) { tmp.write("drives/D/" + relative, bytes); }
  // true puts a length in the added lines, false leaves it out, and nullopt lets each list decide,
  // with the disc's majority for the rest.
  DizPassJob job(std::optional<bool> length_column) {
    DizPassJob j;
    j.cd = "MYCD";
    j.descr_name = "FILES.BBS";
    j.length_column = length_column;
    return j;
  }
  test::TempDir tmp;
  test::TestMachine machine;
  Recorded report;
};

TEST(ArchiveLine, NameLengthAndDescriptionCutToWhatTheLineKeeps) {
  EXPECT_EQ(archive_line("A.ZIP", 123, false, "Tool\r\n  v1"), "A.ZIP Tool v1\r\n");
  EXPECT_EQ(archive_line("A.ZIP", 123, true, "Tool"), "A.ZIP 123 Tool\r\n");
  // Blanks, line ends and a screen code leave no description, and without one the result is empty
  // rather than a bare name.
  EXPECT_EQ(archive_line("A.ZIP", 123, true, " \r\n\x1B[0m\t"), "");
  std::string words;
  // These 150 characters are more than a line can hold. The name and its blank take 13 of the 97,
  // leaving 84: 16 times "word " and a last "word". A 9 digit length and its blank leave 74, which
  // also ends at a whole word.
  for (int i = 0; i < 30; ++i) words += "word ";
  const std::string plain = archive_line("ABCDEFGH.ZIP", 5, false, words);
  const std::string with_length = archive_line("ABCDEFGH.ZIP", 123456789, true, words);
  // 97 characters at most before the line end, ending at a word.
  EXPECT_EQ(plain, "ABCDEFGH.ZIP " + words.substr(0, 84) + "\r\n");
  EXPECT_LE(with_length.size(), 99u);
  EXPECT_EQ(with_length.substr(with_length.size() - 6), "word\r\n");
}

TEST_F(DizPassTest, TheListFirstThenTheUnlistedArchivesInDosNameOrder) {
  // The list names PAC.ZIP in lower case and ends without a line end.
  put("GAMES/FILES.BBS", "pac.zip  10  From the list\r\nLISTED.ZIP  1  Also listed");
  put("GAMES/PAC.ZIP", test::make_zip({{"FILE_ID.DIZ", "never taken"}}));
  put("GAMES/LISTED.ZIP", test::make_zip({{"FILE_ID.DIZ", "never taken"}}));
  put("GAMES/b.zip", test::make_zip({{"FILE_ID.DIZ", "Second"}}));
  put("GAMES/A.LZH", test::make_lha({{"FILE_ID.DIZ", "First"}}));
  put("GAMES/C.ZIP", test::make_zip({{"README", "no description"}}));
  // The literal is split because D would be read as another hex digit of \x08, and the length is
  // given because of the NUL bytes: 2 + 5 + 8 = 15.
  put("GAMES/D.ARC", std::string("\x1A\x08" "D.EXE\0\0\0\0\0\0\0\0", 15));
  put("GAMES/E.RAR", "Rar!\x1A\x07" + std::string(30, 'x'));
  tmp.write("DIZ/MYCD/xxx7.yyy", "from an earlier pass");
  // What a pass killed while writing left.
  tmp.write("DIZ/MYCD/xxx8.yyy.4242-1.tmp", "half");

  DizPass pass(job(false), report);
  ASSERT_TRUE(pass.prepare());
  // The earlier pass's files stay until the walk is through.
  EXPECT_TRUE(fs::exists(tmp.path / "DIZ/MYCD/xxx7.yyy"));
  EXPECT_FALSE(fs::exists(tmp.path / "DIZ/MYCD/xxx8.yyy.4242-1.tmp"));
  dos::Directory games = dos::Directory::open("D:\\GAMES");
  ASSERT_TRUE(games);
  EXPECT_TRUE(pass.visit(games, "D:\\GAMES", true, 3));
  pass.finish();
  EXPECT_FALSE(pass.failed());
  EXPECT_FALSE(fs::exists(tmp.path / "DIZ/MYCD/xxx7.yyy"));
  // The list's last line gets the line end it lacked, or A.LZH would be glued to it. The lower
  // case pac.zip covers PAC.ZIP, and C.ZIP adds nothing for want of a description.
  EXPECT_EQ(tmp.read("DIZ/MYCD/xxx3.yyy"),
            "pac.zip  10  From the list\r\nLISTED.ZIP  1  Also listed\r\n"
            "A.LZH First\r\n"
            "B.ZIP Second\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path / "DIZ/MYCD"), fs::directory_iterator()), 1);
  EXPECT_EQ(report.failed, (std::vector<std::string>{"D:\\GAMES\\E.RAR damaged"}));
  EXPECT_EQ(report.no_reader_paths, (std::vector<std::string>{"D:\\GAMES\\D.ARC ARC"}));
  EXPECT_EQ(pass.lines_added(), 2u);
}

TEST_F(DizPassTest, ADirectoryWithoutAListIsListedOnlyForItsDescriptions) {
  put("TOOLS/T.ZIP", test::make_zip({{"desc.sdi", "A tool"}}));
  put("EMPTY/N.ZIP", test::make_zip({{"README", "no description"}}));
  DizPass pass(job(true), report);
  ASSERT_TRUE(pass.prepare());
  dos::Directory tools = dos::Directory::open("D:\\TOOLS");
  dos::Directory empty = dos::Directory::open("D:\\EMPTY");
  // A directory that yields no line returns false, and its number 1 is free for the next.
  EXPECT_FALSE(pass.visit(empty, "D:\\EMPTY", false, 1));
  EXPECT_TRUE(pass.visit(tools, "D:\\TOOLS", false, 1));
  EXPECT_EQ(tmp.read("DIZ/MYCD/xxx1.yyy"),
            "T.ZIP " + std::to_string(fs::file_size(tmp.path / "drives/D/TOOLS/T.ZIP")) + " A tool\r\n");
  EXPECT_EQ(pass.directories_added(), 1u);
}

TEST_F(DizPassTest, WithoutAChoiceTheLinesFollowWhatTheConversionWillDecide) {
  // A list whose lines carry the true lengths decides for itself; a
  // directory without a list, with one archive, takes the disc's majority.
  put("LISTED/ONE.TXT", "1");
  put("LISTED/TWO.TXT", "22");
  put("LISTED/SIX.TXT", "666666");
  // The lengths 1, 2 and 6 match the files' sizes, which is how this list shows that it has a
  // length column.
  put("LISTED/FILES.BBS", "ONE.TXT  1  One\r\nTWO.TXT  2  Two\r\nSIX.TXT  6  Six\r\n");
  put("LISTED/NEW.ZIP", test::make_zip({{"FILE_ID.DIZ", "New one"}}));
  put("ALONE/SOLO.ZIP", test::make_zip({{"FILE_ID.DIZ", "Solo"}}));
  const auto size = [&](const std::string& p) { return std::to_string(fs::file_size(tmp.path / "drives/D" / p)); };
  {
    DizPass pass(job(std::nullopt), report);
    ASSERT_TRUE(pass.prepare());
    dos::Directory listed = dos::Directory::open("D:\\LISTED");
    dos::Directory alone = dos::Directory::open("D:\\ALONE");
    EXPECT_TRUE(pass.visit(listed, "D:\\LISTED", true, 1));
    EXPECT_TRUE(pass.visit(alone, "D:\\ALONE", false, 2));
    EXPECT_FALSE(fs::exists(tmp.path / "DIZ/MYCD/xxx2.yyy"));  // waits for the majority
    pass.finish();
    EXPECT_FALSE(pass.failed());
  }
  EXPECT_EQ(tmp.read("DIZ/MYCD/xxx1.yyy"),
            "ONE.TXT  1  One\r\nTWO.TXT  2  Two\r\nSIX.TXT  6  Six\r\nNEW.ZIP " + size("LISTED/NEW.ZIP") + " New one\r\n");
  EXPECT_EQ(tmp.read("DIZ/MYCD/xxx2.yyy"), "SOLO.ZIP " + size("ALONE/SOLO.ZIP") + " Solo\r\n");

  // With no file that decides, the majority is no length column.
  DizPass alone_pass(job(std::nullopt), report);
  ASSERT_TRUE(alone_pass.prepare());
  dos::Directory alone = dos::Directory::open("D:\\ALONE");
  // Numbered 1 this time, so the SOLO.ZIP line takes the place of the LISTED text in xxx1.yyy.
  EXPECT_TRUE(alone_pass.visit(alone, "D:\\ALONE", false, 1));
  alone_pass.finish();
  EXPECT_EQ(tmp.read("DIZ/MYCD/xxx1.yyy"), "SOLO.ZIP Solo\r\n");
}

}  // namespace
}  // namespace vlm::diz
