// The set of appends on its own: committed, the files keep what was
// appended (or are replaced by it); otherwise, however the writer leaves
// it, every file is back to its bytes, one it made is gone, and neither
// its journal nor a temporary file stays.
#include "dos/append_set.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "dos_tree.h"

namespace vlm::test {
namespace {

namespace fs = std::filesystem;

struct AppendSetTest : DosTree {
  void SetUp() override {
    DosTree::SetUp();
    fs::create_directories(tmp.path / "SCRIPTS");
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(tmp.path / "SCRIPTS")) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(AppendSetTest, CommittedWholeOrRolledBackByItsDestructor) {
  enum class End { commit, plain_return, exception };
  for (const bool replace : {false, true}) {
    for (const End end : {End::commit, End::plain_return, End::exception}) {
      SCOPED_TRACE(std::string(replace ? "replacing" : "appending") + ", end " +
                   std::to_string(static_cast<int>(end)));
      fs::remove(tmp.path / "SCRIPTS/A.ALL");
      tmp.write("SCRIPTS/A.BBS", "older\r\n");
      try {
        dos::File script = dos::open("SCRIPTS\\A.BBS", dos::Mode::append);
        dos::File list = dos::open("SCRIPTS\\A.ALL", dos::Mode::append);  // made by the run
        ASSERT_TRUE(script && list && script.try_lock() && list.try_lock());
        dos::AppendSet set;
        std::vector<std::string> repairs;
        set.add({&list, "SCRIPTS\\A.ALL", true});
        ASSERT_EQ(set.begin({&script, "SCRIPTS\\A.BBS", false}, repairs), dos::AppendSet::Begin::begun);
        EXPECT_TRUE(set.pending());
        EXPECT_EQ(set.start(script), 7);
        EXPECT_TRUE(tmp.exists("SCRIPTS/A.BBS.journal"));
        ASSERT_TRUE(script.write("new\r\n") && list.write("listed\r\n"));
        ASSERT_EQ(set.prepare(script, replace), dos::AppendSet::Prepare::done);
        ASSERT_EQ(set.prepare(list, replace), dos::AppendSet::Prepare::done);
        // Prepared replacements wait beside their files until the commit.
        EXPECT_EQ(names().size(), replace ? 5u : 3u);
        if (end == End::commit) {
          EXPECT_FALSE(set.commit());
          EXPECT_TRUE(set.kept());
        }
        if (end == End::exception) throw std::runtime_error("unwound");
      } catch (const std::runtime_error&) {
        EXPECT_EQ(end, End::exception);
      }
      if (end == End::commit) {
        EXPECT_EQ(tmp.read("SCRIPTS/A.BBS"), replace ? "new\r\n" : "older\r\nnew\r\n");
        EXPECT_EQ(tmp.read("SCRIPTS/A.ALL"), "listed\r\n");
        EXPECT_EQ(names(), (std::vector<std::string>{"A.ALL", "A.BBS"}));
      } else {
        EXPECT_EQ(tmp.read("SCRIPTS/A.BBS"), "older\r\n");
        EXPECT_EQ(names(), std::vector<std::string>{"A.BBS"});
      }
    }
  }
}

// A roll back by hand is the destructor's own: once rolled back, the set is
// settled, and a commit after it keeps nothing.
TEST_F(AppendSetTest, RolledBackOnceAndNotCommittedAfter) {
  tmp.write("SCRIPTS/A.BBS", "older\r\n");
  dos::File script = dos::open("SCRIPTS\\A.BBS", dos::Mode::append);
  ASSERT_TRUE(script && script.try_lock());
  dos::AppendSet set;
  std::vector<std::string> repairs;
  ASSERT_EQ(set.begin({&script, "SCRIPTS\\A.BBS", false}, repairs), dos::AppendSet::Begin::begun);
  ASSERT_TRUE(script.write("torn") && script.settle());
  EXPECT_FALSE(set.roll_back());
  EXPECT_FALSE(set.pending());
  EXPECT_EQ(tmp.read("SCRIPTS/A.BBS"), "older\r\n");
  ASSERT_TRUE(script.write("after") && script.settle());
  EXPECT_FALSE(set.commit());
  EXPECT_FALSE(set.kept());
  EXPECT_EQ(names(), std::vector<std::string>{"A.BBS"});
}

// A file the run made is removed on roll back only while its name leads to
// it: one that took the name meanwhile stays, as does the made one under
// its new name, cut back to nothing.
TEST_F(AppendSetTest, AMadeFileIsRemovedOnlyWhileItHasItsName) {
  dos::File list = dos::open("SCRIPTS\\A.ALL", dos::Mode::append);
  ASSERT_TRUE(list && list.try_lock());
  {
    dos::AppendSet set;
    std::vector<std::string> repairs;
    ASSERT_EQ(set.begin({&list, "SCRIPTS\\A.ALL", true}, repairs), dos::AppendSet::Begin::begun);
    ASSERT_TRUE(list.write("listed\r\n") && list.settle());
    fs::rename(tmp.path / "SCRIPTS/A.ALL", tmp.path / "SCRIPTS/MOVED.ALL");
    tmp.write("SCRIPTS/A.ALL", "another's\r\n");
  }
  EXPECT_EQ(tmp.read("SCRIPTS/A.ALL"), "another's\r\n");
  EXPECT_EQ(tmp.read("SCRIPTS/MOVED.ALL"), "");
  EXPECT_EQ(names(), (std::vector<std::string>{"A.ALL", "MOVED.ALL"}));
}

}  // namespace
}  // namespace vlm::test
