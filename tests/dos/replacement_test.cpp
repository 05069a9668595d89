// The write-beside-then-rename output shared by the settings save, the
// scan, the alternate rewrite and the conversion.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "dos/paths.h"
#include "dos/replacement.h"
#include "support/test_machine.h"

namespace vlm {
namespace {

namespace fs = std::filesystem;

// Makes the temporary folder the home and puts F.DAT holding OLD in it, so the bare names the
// tests hand to Replacement land there and names() shows whatever was left behind.
struct ReplacementTest : ::testing::Test {
  test::TestMachine tm;
  test::TempDir dir;
  ReplacementTest() {
    dos::set_home(dir.path.string());
    dir.write("F.DAT", "OLD");
  }
  // A set, because directory_iterator gives its entries in no fixed order.
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path)) out.insert(e.path().filename().string());
    return out;
  }
};

// Both forms of the temporary file, left every way a writer can leave it:
// only a commit puts the new bytes in place, and no way leaves the
// temporary file behind.
TEST_F(ReplacementTest, CommittedWholeOrRolledBackByItsDestructor) {
  enum class End { commit, plain_return, exception };
  for (const bool named : {true, false}) {
    for (const End end : {End::commit, End::plain_return, End::exception}) {
      SCOPED_TRACE(std::string(named ? "named temporary" : "temporary of its own") + ", end " +
                   std::to_string(static_cast<int>(end)));
      // Needed in each of the six rounds: the committed one before has left NEW in place.
      dir.write("F.DAT", "OLD");
      std::string temp;
      try {
        // The pointer lives inside the try block, so its destructor has run before the checks that
        // follow, whether the block ended normally or by the throw.
        auto out = named ? std::make_unique<dos::Replacement>("F.DAT", "F.NEW", false)
                         : std::make_unique<dos::Replacement>("F.DAT", false);
        ASSERT_TRUE(out->is_open());
        EXPECT_FALSE(out->in_place());
        // Asked of the object, since the second form is given no temporary name.
        temp = fs::path(out->temp_path()).filename().string();
        out->file().write("NEW");
        EXPECT_EQ(dir.read("F.DAT"), "OLD");
        EXPECT_EQ(names(), (std::set<std::string>{"F.DAT", temp}));
        if (end == End::commit) {
          EXPECT_EQ(out->commit(), dos::Replacement::Commit::done);
        }
        if (end == End::exception) throw std::runtime_error("unwound");
      } catch (const std::runtime_error&) {
        EXPECT_EQ(end, End::exception);
      }
      EXPECT_EQ(dir.read("F.DAT"), end == End::commit ? "NEW" : "OLD");
      EXPECT_EQ(names(), std::set<std::string>{"F.DAT"});
    }
  }
}

TEST_F(ReplacementTest, RefusedTemporaryFileWritesInPlaceOnlyWhenAllowed) {
  // A folder under the temporary file's name keeps that file from being created.
  fs::create_directory(dir.path / "F.NEW");
  {
    dos::Replacement refused("F.DAT", "F.NEW", false);
    EXPECT_FALSE(refused.is_open());
  }
  EXPECT_EQ(dir.read("F.DAT"), "OLD");
  {
    dos::Replacement out("F.DAT", "F.NEW", true);
    ASSERT_TRUE(out.is_open());
    // With the fallback allowed, the bytes go straight into F.DAT and commit() still answers done.
    EXPECT_TRUE(out.in_place());
    out.file().write("NEW");
    EXPECT_EQ(out.commit(), dos::Replacement::Commit::done);
  }
  EXPECT_EQ(dir.read("F.DAT"), "NEW");
  // Neither object may take the folder for its own temporary file and remove it.
  EXPECT_TRUE(fs::is_directory(dir.path / "F.NEW"));
}

TEST_F(ReplacementTest, RefusedRenameLeavesTheTemporaryFileToTheCaller) {
  fs::create_directories(dir.path / "D.DAT" / "inside");  // a file cannot replace it
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "rolled back");
    {
      dos::Replacement out("D.DAT", "D.TMP", false);
      out.file().write("NEW");
      ASSERT_EQ(out.commit(), dos::Replacement::Commit::rename_failed);
      EXPECT_EQ(dir.read("D.TMP"), "NEW");
      // The failed commit leaves D.TMP whole; without keep() the destructor removes it.
      if (keep) out.keep();
    }
    EXPECT_EQ(dir.exists("D.TMP"), keep);
    // Clears the kept file for the next round; removing one that is already gone is no error.
    fs::remove(dir.path / "D.TMP");
  }
}

}  // namespace
}  // namespace vlm
