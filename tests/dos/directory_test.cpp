// A directory held open answers as the same paths resolved from the drive
// root do, and what a DOS program could not open as a file is not there.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dos/directory.h"
#include "dos/files.h"
#include "dos/held_directories.h"
#include "dos/identity.h"
#include "dos/paths.h"
#include "dos/search.h"
#include "dos_tree.h"

namespace vlm::test {
namespace {

namespace fs = std::filesystem;

class HeldDirectory : public DosTree {
 protected:
  void SetUp() override {
    DosTree::SetUp();
    put("games/game.zip", "12345");
    put("games/GAME.ZIP", "123");     // the exact name wins
    put("games/Tool.arj", "1234567");
    put("games/tool.ARJ", "12");      // else the first in byte order
    put("games/locked.zip", "x");
    put("games/con", "device name");
    put("games/nul.zip", "device name");
    put("games/longname9.zip", "not 8.3");
    put("games/a.zipx", "not 8.3");
    put("games/.hidden", "x");
    put("games/readme", "no extension");
    mkdir_d("games/sub");
    mkdir_d("games/Arcade");
    mkdir_d("games/ARCADE");
    mkdir_d("games/old.dir");
    mkdir_d("games/.git");
    ::mkfifo(on_d("games/pipe").c_str(), 0644);
    fs::create_directory_symlink("sub", on_d("games/linked"));
    fs::create_symlink("gone", on_d("games/dangling"));
  }
};

TEST_F(HeldDirectory, ItsFilesAreTheRegularOnesASearchForAllNamesReturns) {
  // A link to a file inside the drive counts as that file; one that leads
  // out of the drive is not there, as for the search.
  fs::create_symlink("readme", on_d("games/inside.lnk"));
  tmp.write("outside.txt", "beyond the drive");
  fs::create_symlink(host("outside.txt"), on_d("games/outside.lnk"));
  dos::Directory games = dos::Directory::open("D:\\GAMES");
  ASSERT_TRUE(games);
  std::vector<std::string> files;
  ASSERT_TRUE(games.list_files(files));
  std::vector<std::string> searched;
  dos::Search search;
  dos::FindEntry e;
  for (bool more = search.first("D:\\GAMES\\*.*", 0, e); more; more = search.next(e)) searched.push_back(e.name);
  // The search shows the FIFO too, which no read could take.
  EXPECT_EQ(searched, (std::vector<std::string>{"GAME.ZIP", "INSIDE.LNK", "LOCKED.ZIP", "PIPE", "README", "TOOL.ARJ"}));
  EXPECT_EQ(files, (std::vector<std::string>{"GAME.ZIP", "INSIDE.LNK", "LOCKED.ZIP", "README", "TOOL.ARJ"}));
}

TEST_F(HeldDirectory, LengthsAndOpensAgreeWithPaths) {
  dos::Directory games = dos::Directory::open("D:\\GAMES");
  ASSERT_TRUE(games);
  for (const char* name : {"GAME.ZIP", "game.zip", "TOOL.ARJ", "Tool.arj", "LOCKED.ZIP", "MISSING.ZIP", "SUB",
                           "PIPE", "README", "DANGLING", "LINKED"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string("D:\\GAMES\\") + name;
    const dos::Result<std::int64_t> by_path = dos::regular_file_length(path);
    const dos::Result<std::int64_t> by_name = games.file_length(name);
    EXPECT_EQ(by_name, by_path.optional());
    EXPECT_EQ(by_name.failure().code, by_path.failure().code);
    dos::File a = dos::open(path, dos::Mode::read);
    dos::File b = games.open_read(name);
    ASSERT_EQ(a.is_open(), b.is_open());
    if (!a.is_open()) continue;
    std::string text_a, text_b;
    a.read_line(text_a, 100);
    b.read_line(text_b, 100);
    EXPECT_EQ(text_a, text_b);
  }
  EXPECT_EQ(games.file_length("GAME.ZIP"), 3);
  EXPECT_EQ(games.file_length("TOOL.ARJ"), 7);
}

// Names a DOS program could not open as a file count as missing, host files
// of that name or not; a FIFO never blocks.
TEST_F(HeldDirectory, NamesDosCannotOpenAreNotThere) {
  dos::Directory games = dos::Directory::open("D:\\GAMES");
  ASSERT_TRUE(games);
  for (const char* name : {"CON", "NUL.ZIP", "con", "LONGNAME9.ZIP", "A.ZIPX", ".HIDDEN", "", "SUB\\X", "..", "PIPE"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(games.file_length(name));
    EXPECT_FALSE(games.open_read(name));
  }
}

// What a walk lists is what a search for "*." with directories returns.
TEST_F(HeldDirectory, WalkListingIsTheSearchForNamesWithoutExtension) {
  std::vector<std::string> searched;
  std::vector<bool> searched_dirs;
  dos::Search s;
  dos::FindEntry e;
  for (bool more = s.first("D:\\GAMES\\*.", dos::attr_directory, e); more; more = s.next(e)) {
    searched.push_back(e.name);
    searched_dirs.push_back((e.attributes & dos::attr_directory) != 0);
  }
  dos::Directory games = dos::Directory::open("D:\\GAMES");
  dos::WalkListing listing;
  ASSERT_TRUE(games.list_for_walk(listing, "GAME.ZIP"));
  std::vector<std::string> walked;
  std::vector<bool> walked_dirs;
  for (const dos::WalkEntry& w : listing.entries) {
    walked.push_back(w.name);
    walked_dirs.push_back(w.directory);
  }
  EXPECT_EQ(walked, searched);
  EXPECT_EQ(walked_dirs, searched_dirs);
  EXPECT_EQ(walked, (std::vector<std::string>{".", "..", "ARCADE", "LINKED", "PIPE", "README", "SUB"}));
  EXPECT_TRUE(listing.outside.empty());
  // The name noted on the way is found as a lookup finds it.
  EXPECT_EQ(games.file_length("GAME.ZIP"), 3);
  EXPECT_EQ(games.file_length("game.zip"), 5);
}

TEST_F(HeldDirectory, SubdirectoriesDosCannotOpenAreNamedOnlyWhenAsked) {
  mkdir_d("games/Long Name Dir");
  mkdir_d("games/aux");
  mkdir_d("games/prn.old");
  mkdir_d("games/toolongname");
  fs::create_directory_symlink("Long Name Dir", on_d("games/Linked Long"));
  dos::Directory games = dos::Directory::open("D:\\GAMES");
  dos::WalkListing listing;
  ASSERT_TRUE(games.list_for_walk(listing));
  EXPECT_TRUE(listing.unopenable.empty());
  const std::vector<std::string> before = [&] {
    std::vector<std::string> names;
    for (const dos::WalkEntry& w : listing.entries) names.push_back(w.name);
    return names;
  }();

  listing.want_unopenable = true;
  ASSERT_TRUE(games.list_for_walk(listing));
  // Files with such names (longname9.zip, con) and directories DOS can open
  // without a search for "*." finding them (old.dir, .git) are not named.
  EXPECT_EQ(listing.unopenable,
            (std::vector<std::string>{"Linked Long", "Long Name Dir", "aux", "prn.old", "toolongname"}));
  std::vector<std::string> after;
  for (const dos::WalkEntry& w : listing.entries) after.push_back(w.name);
  EXPECT_EQ(after, before);
}

TEST_F(HeldDirectory, EnteringReachesTheDirectoryAPathNames) {
  dos::Directory games = dos::Directory::open("D:\\GAMES");
  dos::WalkListing listing;
  ASSERT_TRUE(games.list_for_walk(listing));
  for (const dos::WalkEntry& w : listing.entries) {
    if (w.name == "." || w.name == "..") continue;
    SCOPED_TRACE(w.name);
    dos::Directory sub = games.enter(w);
    EXPECT_EQ(sub.is_open(), w.directory);
    if (!sub) continue;
    EXPECT_EQ(sub.identity(), dos::directory_identity("D:\\GAMES\\" + w.name));
  }
  EXPECT_EQ(games.identity(), dos::directory_identity("D:\\games"));
  EXPECT_FALSE(dos::Directory::open("D:\\GAMES\\README"));
  EXPECT_FALSE(dos::Directory::open("D:\\NOWHERE"));
  EXPECT_FALSE(dos::Directory::open("Q:"));
  EXPECT_FALSE(dos::Directory::open(host("drives/D")));
}

// A directory opened below another is the one the whole path names.
TEST_F(HeldDirectory, OpenedBelowIsWhatTheWholePathNames) {
  mkdir_d("games/Arcade/deep");
  dos::Directory root = dos::Directory::open("D:");
  ASSERT_TRUE(root);
  for (const char* relative : {"GAMES", "games\\ARCADE", "GAMES/Arcade/DEEP", "GAMES\\LINKED"}) {
    SCOPED_TRACE(relative);
    dos::Directory below = root.open_below(relative);
    ASSERT_TRUE(below);
    EXPECT_EQ(below.identity(), dos::directory_identity(std::string("D:\\") + relative));
  }
  EXPECT_EQ(root.open_below("GAMES").open_below("ARCADE").identity(), dos::directory_identity("D:\\GAMES\\ARCADE"));
  for (const char* relative : {"NOWHERE", "GAMES\\README", "GAMES\\..\\GAMES", ".\\GAMES", "GAMES\\\\SUB", ""}) {
    SCOPED_TRACE(relative);
    EXPECT_FALSE(root.open_below(relative));
  }
}

// Paths asked for one after another, in and out of a tree, each give the
// directory the whole path names, whatever was held before.
TEST_F(HeldDirectory, HeldAlongTheLastPathAnswersAsWholePaths) {
  mkdir_d("games/Arcade/deep");
  mkdir_d("texts");
  dos::HeldDirectories held("D:");
  for (const char* relative : {"GAMES", "GAMES\\ARCADE", "GAMES\\ARCADE\\DEEP", "TEXTS", "GAMES\\ARCADE",
                               "GAMES\\NOWHERE", "GAMES\\SUB", "GAMES\\..\\TEXTS", "GAMES", "", "GAMES\\README"}) {
    SCOPED_TRACE(relative);
    const std::string whole = std::string("D:\\") + relative;
    dos::Directory* dir = held.open(relative, whole);
    const std::optional<dos::DirIdentity> expected = dos::directory_identity(whole);
    ASSERT_EQ(dir != nullptr, expected.has_value());
    if (dir != nullptr) {
      EXPECT_EQ(dir->identity(), expected);
    }
  }
}

TEST_F(HeldDirectory, EachLookupCountsAsAnOpenForInjectedFaults) {
  dos::Directory games = dos::Directory::open("D:\\GAMES");
  dos::Faults faults;
  faults.fail_open_at = 2;
  faults.error_code = 2;
  dos::inject_faults(faults);
  EXPECT_EQ(games.file_length("GAME.ZIP"), 3);
  const dos::File refused = games.open_read("GAME.ZIP");
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.open_failure().code, 2);
  EXPECT_TRUE(games.open_read("GAME.ZIP"));
  dos::clear_faults();
}

// One huge directory cannot grow the listing cache: it is bounded in bytes
// as well as in directories.
TEST_F(HeldDirectory, ListingCacheIsBoundedInBytes) {
  const std::string stem(200, 'n');
  for (int i = 0; i < 9000; ++i) put("huge/" + stem + std::to_string(i), "");
  for (const char* small : {"a", "b", "c"}) put(std::string(small) + "/x.zip", "x");
  const std::size_t before = dos::listings_read();
  EXPECT_TRUE(dos::resolve("D:\\HUGE\\X").has_value());
  EXPECT_EQ(dos::regular_file_length("D:\\A\\X.ZIP"), 1);
  EXPECT_EQ(dos::regular_file_length("D:\\B\\X.ZIP"), 1);
  const std::size_t read = dos::listings_read();
  EXPECT_TRUE(dos::resolve("D:\\HUGE\\Y").has_value());
  EXPECT_EQ(dos::listings_read(), read + 1) << "the huge listing was let go";
  EXPECT_EQ(dos::regular_file_length("D:\\B\\X.ZIP"), 1);
  EXPECT_EQ(dos::listings_read(), read + 3) << "held alone while it was the newest, it left no room for the others";
  EXPECT_GT(read, before);
}

}  // namespace
}  // namespace vlm::test
