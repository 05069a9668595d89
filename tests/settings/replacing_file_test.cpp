// The write-beside-then-rename step shared by the settings save, the scan
// and the alternate rewrite.
#include <gtest/gtest.h>

#include <filesystem>

#include "dos/paths.h"
#include "settings/replacing_file.h"
#include "support/test_machine.h"

namespace vlm {
namespace {

namespace fs = std::filesystem;

// Relative names resolve against the temporary home, and each test starts with F.DAT holding
// "OLD".
struct ReplacingFileTest : ::testing::Test {
  test::TestMachine tm;
  test::TempDir dir;
  ReplacingFileTest() {
    dos::set_home(dir.path.string());
    dir.write("F.DAT", "OLD");
  }
};

TEST_F(ReplacingFileTest, OldFileStaysUntilTheNewOneIsWhole) {
  {
    // The inner scope matters: the destructor has run before the files are checked again.
    ReplacingFile out("F.DAT", "F.NEW", false);
    ASSERT_TRUE(out.is_open());
    EXPECT_FALSE(out.in_place());
    out.file().write("NEW");
    EXPECT_EQ(dir.read("F.DAT"), "OLD");
    EXPECT_TRUE(dir.exists("F.NEW"));
    EXPECT_EQ(out.commit(), ReplacingFile::Commit::done);
  }
  EXPECT_EQ(dir.read("F.DAT"), "NEW");
  EXPECT_FALSE(dir.exists("F.NEW"));

  // Left before the commit (an error or a termination signal on the way).
  {
    // Without a commit, the destructor deletes F.NEW and "HALF" never reaches F.DAT.
    ReplacingFile out("F.DAT", "F.NEW", false);
    out.file().write("HALF");
  }
  EXPECT_EQ(dir.read("F.DAT"), "NEW");
  EXPECT_FALSE(dir.exists("F.NEW"));
}

TEST_F(ReplacingFileTest, RefusedTemporaryFileWritesInPlaceOnlyWhenAllowed) {
  // A directory under the temporary name blocks creating the file, even for root, whom permissions
  // would not stop.
  fs::create_directory(dir.path / "F.NEW");
  {
    ReplacingFile refused("F.DAT", "F.NEW", false);
    EXPECT_FALSE(refused.is_open());
  }
  EXPECT_EQ(dir.read("F.DAT"), "OLD");
  {
    // The last argument permits writing straight into F.DAT; commit then reports done with no
    // rename, and the directory at F.NEW must survive.
    ReplacingFile out("F.DAT", "F.NEW", true);
    ASSERT_TRUE(out.is_open());
    EXPECT_TRUE(out.in_place());
    out.file().write("NEW");
    EXPECT_EQ(out.commit(), ReplacingFile::Commit::done);
  }
  EXPECT_EQ(dir.read("F.DAT"), "NEW");
  EXPECT_TRUE(fs::is_directory(dir.path / "F.NEW"));
}

TEST_F(ReplacingFileTest, RefusedRenameLeavesTheTemporaryFileToTheCaller) {
  fs::create_directories(dir.path / "D.DAT" / "inside");  // a file cannot replace it
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "discarded");
    {
      ReplacingFile out("D.DAT", "D.TMP", false);
      out.file().write("NEW");
      ASSERT_EQ(out.commit(), ReplacingFile::Commit::rename_failed);
      EXPECT_EQ(dir.read("D.TMP"), "NEW");
      // Must be called before the scope ends, since the destructor otherwise removes D.TMP after a
      // failed rename as well.
      if (keep) out.keep();
    }
    EXPECT_EQ(dir.exists("D.TMP"), keep);
    // Clears the kept file for the next pass; removing an absent file is no error.
    fs::remove(dir.path / "D.TMP");
  }
}

}  // namespace
}  // namespace vlm
