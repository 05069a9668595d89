// Links on a drive lead nowhere outside it: whatever way a path is reached
// (resolution, open, length, search, a directory held open), a link whose
// target leaves the real path of the drive's root is not there, and one
// that stays inside (relative, absolute, through "..") is followed. Each
// case runs with the kernel's confinement and with the walk that stands in
// where the kernel lacks it.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dos/directory.h"
#include "dos/files.h"
#include "dos/paths.h"
#include "dos/search.h"
#include "dos_tree.h"
#include "support/unprivileged.h"
#include "testkit/dos_confinement.h"

namespace vlm::test {
namespace {

namespace fs = std::filesystem;

class Confinement : public DosTree, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    DosTree::SetUp();
    if (!GetParam() && !dos::kernel_confines()) GTEST_SKIP() << "openat2 is not available here";
    mode_.emplace(GetParam());
    tmp.write("outside/secret.txt", "secret");
    tmp.write("outside/inner/FILES.BBS", "x");
    tmp.write("drives/E/e.txt", "other disc");
    put("games/game.zip", "game");
    fs::create_symlink(host("outside/secret.txt"), on_d("games/passwd.txt"));
    fs::create_directory_symlink("../../outside", on_d("escape"));
    fs::create_directory_symlink("../E", on_d("sibling"));
    fs::create_directory_symlink("/", on_d("rootlnk"));
    fs::create_directory_symlink("games", on_d("inside"));
    fs::create_directory_symlink("../D/games", on_d("back"));  // out of the root's name and in again
    fs::create_symlink("game.zip", on_d("games/alias.zip"));
    // Absolute links to the drive's own real path stay inside it; a sibling
    // folder whose path begins with the drive's does not.
    tmp.write("drives/DX/x.txt", "sibling");
    fs::create_directory_symlink(fs::canonical(on_d("games")), on_d("absin"));
    fs::create_symlink(fs::canonical(on_d("games/game.zip")), on_d("games/absgame.zip"));
    fs::create_directory_symlink(fs::canonical(host("drives/DX")), on_d("near"));
    fs::create_directory_symlink("../DX", on_d("nearrel"));
  }

  // Every way to a file agrees on whether it is there.
  void expect_paths() {
    struct Case {
      std::string path;
      bool there;
    };
    const std::vector<Case> cases = {
        {"D:\\GAMES\\PASSWD.TXT", false},   {"D:\\ESCAPE\\SECRET.TXT", false},
        {"D:\\SIBLING\\E.TXT", false},      {"D:\\ROOTLNK\\ETC\\PASSWD", false},
        {"D:\\ESCAPE\\INNER\\FILES.BBS", false},
        {"D:\\NEAR\\X.TXT", false},         {"D:\\NEARREL\\X.TXT", false},
        {"D:\\INSIDE\\GAME.ZIP", true},     {"D:\\BACK\\GAME.ZIP", true},
        {"D:\\GAMES\\ALIAS.ZIP", true},     {"D:\\GAMES\\GAME.ZIP", true},
        {"D:\\ABSIN\\GAME.ZIP", true},      {"D:\\GAMES\\ABSGAME.ZIP", true},
        {"D:\\BACK\\ABSGAME.ZIP", true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path);
      EXPECT_EQ(dos::regular_file_length(c.path).has_value(), c.there);
      EXPECT_EQ(dos::open(c.path, dos::Mode::read).is_open(), c.there);
      EXPECT_EQ(dos::resolve(c.path).has_value(), c.there);
      dos::drop_listing_cache();  // the same again, each directory walked afresh
      EXPECT_EQ(dos::regular_file_length(c.path).has_value(), c.there);
      // And through directories held open, as the jobs look files up.
      const std::size_t cut = c.path.rfind('\\');
      dos::Directory dir = dos::Directory::open(c.path.substr(0, cut));
      EXPECT_EQ(dir && dir.file_length(c.path.substr(cut + 1)).has_value(), c.there);
      EXPECT_EQ(dir && dir.open_read(c.path.substr(cut + 1)).is_open(), c.there);
    }
  }

  // What a walk of the root sees, and what it is told leads out.
  void expect_root_walk() {
    dos::Directory root = dos::Directory::open("D:");
    ASSERT_TRUE(root);
    dos::WalkListing listing;
    ASSERT_TRUE(root.list_for_walk(listing));
    std::vector<std::string> walked;
    for (const dos::WalkEntry& w : listing.entries) walked.push_back(w.name + (w.directory ? "\\" : ""));
    EXPECT_EQ(walked, (std::vector<std::string>{".\\", "..\\", "ABSIN\\", "BACK\\", "GAMES\\", "INSIDE\\"}));
    EXPECT_EQ(listing.outside, (std::vector<std::string>{"ESCAPE", "NEAR", "NEARREL", "ROOTLNK", "SIBLING"}));
    for (const dos::WalkEntry& w : listing.entries) {
      if (w.name == "." || w.name == "..") continue;
      SCOPED_TRACE(w.name);
      dos::Directory sub = root.enter(w);
      ASSERT_TRUE(sub);
      EXPECT_EQ(sub.identity(), dos::directory_identity("D:\\GAMES"));
      EXPECT_EQ(sub.file_length("GAME.ZIP"), 4);
    }
  }

  std::optional<dos::ConfinementMode> mode_;
};

INSTANTIATE_TEST_SUITE_P(Modes, Confinement, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& mode) { return mode.param ? "Walk" : "Kernel"; });

TEST_P(Confinement, PathsThroughLinksOutOfTheDriveNameNothing) {
  expect_paths();
  // Nothing is created through a link out of the drive either.
  EXPECT_FALSE(dos::open("D:\\ESCAPE\\NEW.TXT", dos::Mode::write).is_open());
  EXPECT_FALSE(fs::exists(host("outside/NEW.TXT")));
}

TEST_P(Confinement, SearchesAndHeldDirectoriesLeaveThemOut) {
  std::vector<std::string> found;
  dos::Search s;
  dos::FindEntry e;
  for (bool more = s.first("D:\\*.*", dos::attr_directory, e); more; more = s.next(e)) found.push_back(e.name);
  EXPECT_EQ(found, (std::vector<std::string>{".", "..", "ABSIN", "BACK", "GAMES", "INSIDE"}));
  expect_root_walk();

  EXPECT_FALSE(dos::Directory::open("D:\\ESCAPE"));
  dos::Directory games = dos::Directory::open("D:\\INSIDE");
  ASSERT_TRUE(games);
  EXPECT_FALSE(games.file_length("PASSWD.TXT"));
  EXPECT_FALSE(games.open_read("PASSWD.TXT"));
  EXPECT_EQ(games.file_length("ALIAS.ZIP"), 4);
  EXPECT_EQ(games.file_length("GAME.ZIP"), 4);
}

// What was listed as no link is not followed should it become one later:
// it was never checked against the drive's root.
TEST_P(Confinement, EntriesThatBecomeLinksAfterListingAreNotFollowed) {
  put("later/FILES.BBS", "x");
  mkdir_d("swapped");
  dos::Directory root = dos::Directory::open("D:");
  dos::WalkListing listing;
  ASSERT_TRUE(root.list_for_walk(listing));
  dos::Directory later = dos::Directory::open("D:\\LATER");
  ASSERT_EQ(later.file_length("FILES.BBS"), 1);
  // The listing cache holds both directories as they were.
  dos::Search search;
  dos::FindEntry found;
  ASSERT_TRUE(search.first("D:\\SWAPPED\\*.*", dos::attr_directory, found));
  ASSERT_TRUE(search.first("D:\\LATER\\*.*", 0, found));
  fs::remove(on_d("later/FILES.BBS"));
  fs::create_symlink(host("outside/secret.txt"), on_d("later/FILES.BBS"));
  fs::remove(on_d("swapped"));
  fs::create_directory_symlink(host("outside"), on_d("swapped"));
  EXPECT_FALSE(later.file_length("FILES.BBS"));
  EXPECT_FALSE(later.open_read("FILES.BBS"));
  const auto swapped = std::find_if(listing.entries.begin(), listing.entries.end(),
                                    [](const dos::WalkEntry& w) { return w.name == "SWAPPED"; });
  ASSERT_NE(swapped, listing.entries.end());
  EXPECT_FALSE(root.enter(*swapped)) << "entered through a link never checked";
  EXPECT_FALSE(search.first("D:\\SWAPPED\\*.*", dos::attr_directory, found)) << "searched through it";
  EXPECT_FALSE(search.first("D:\\LATER\\*.*", 0, found)) << "found " << found.name << " through it";
}

// A link checked when its directory was listed may point elsewhere by the
// time the walk enters it (the walk goes through everything listed before
// it first): it is checked again then.
TEST_P(Confinement, LinksRepointedAfterListingAreCheckedAsTheyAreEntered) {
  dos::Directory root = dos::Directory::open("D:");
  dos::WalkListing listing;
  ASSERT_TRUE(root.list_for_walk(listing));
  const auto inside = std::find_if(listing.entries.begin(), listing.entries.end(),
                                   [](const dos::WalkEntry& w) { return w.name == "INSIDE"; });
  ASSERT_NE(inside, listing.entries.end());
  fs::remove(on_d("inside"));
  fs::create_directory_symlink(host("outside"), on_d("inside"));
  EXPECT_FALSE(root.enter(*inside)) << "entered a link that now leads out of the drive";
  fs::remove(on_d("inside"));
  fs::create_directory_symlink("games", on_d("inside"));
  dos::Directory games = root.enter(*inside);
  ASSERT_TRUE(games);
  EXPECT_EQ(games.file_length("GAME.ZIP"), 4);
}

// A name the listing did not hold (made after it was read) is a link nobody
// checked. A held directory answers from the listing it read; a path is
// asked of the host and followed only while it stays inside. Each name is
// asked for as the host spells it, so that only the confinement keeps it out.
TEST_P(Confinement, NamesMadeAfterListingAreCheckedToo) {
  dos::Directory games = dos::Directory::open("D:\\GAMES");
  ASSERT_TRUE(games);
  ASSERT_EQ(games.file_length("GAME.ZIP"), 4);
  ASSERT_EQ(dos::regular_file_length("D:\\GAMES\\GAME.ZIP"), 4);
  fs::create_symlink(host("outside/secret.txt"), on_d("games/LATE.ZIP"));
  fs::create_symlink("game.zip", on_d("games/NEAR.ZIP"));
  EXPECT_FALSE(games.file_length("LATE.ZIP"));
  EXPECT_FALSE(games.open_read("LATE.ZIP"));
  EXPECT_FALSE(games.file_length("NEAR.ZIP")) << "the listing read in this operation does not hold it";
  EXPECT_FALSE(dos::regular_file_length("D:\\GAMES\\LATE.ZIP"));
  EXPECT_FALSE(dos::open("D:\\GAMES\\LATE.ZIP", dos::Mode::read));
  EXPECT_EQ(dos::regular_file_length("D:\\GAMES\\NEAR.ZIP"), 4);
  EXPECT_TRUE(dos::open("D:\\GAMES\\NEAR.ZIP", dos::Mode::read));
  dos::Directory again = dos::Directory::open("D:\\GAMES");
  ASSERT_TRUE(again);
  EXPECT_EQ(again.file_length("NEAR.ZIP"), 4);
  EXPECT_FALSE(again.file_length("LATE.ZIP"));
  EXPECT_FALSE(again.open_read("LATE.ZIP"));
  // A path without a directory part, and one through a directory made since.
  ASSERT_FALSE(dos::regular_file_length("D:LATE.ZIP"));
  ASSERT_FALSE(dos::regular_file_length("D:\\NEWDIR\\FILES.BBS"));
  ASSERT_FALSE(dos::regular_file_length("D:\\NEWIN\\game.zip"));
  fs::create_symlink(host("outside/secret.txt"), on_d("LATE.ZIP"));
  fs::create_directory_symlink(host("outside/inner"), on_d("NEWDIR"));
  fs::create_directory_symlink("games", on_d("NEWIN"));
  EXPECT_FALSE(dos::regular_file_length("D:LATE.ZIP"));
  EXPECT_FALSE(dos::open("D:LATE.ZIP", dos::Mode::read));
  EXPECT_FALSE(dos::regular_file_length("D:\\NEWDIR\\FILES.BBS"));
  EXPECT_FALSE(dos::open("D:\\NEWDIR\\FILES.BBS", dos::Mode::read));
  EXPECT_EQ(dos::regular_file_length("D:\\NEWIN\\game.zip"), 4);
  EXPECT_TRUE(dos::open("D:\\NEWIN\\game.zip", dos::Mode::read));
}

// A directory that may be entered but not listed gives its names as
// written; a link among them is still checked before it is followed.
TEST_P(Confinement, LinksInADirectoryThatCannotBeListedAreChecked) {
  put("noread/GAME.ZIP", "game");
  fs::create_symlink(host("outside/secret.txt"), on_d("noread/PASSWD.TXT"));
  fs::create_symlink("GAME.ZIP", on_d("noread/ALIAS.ZIP"));
  const std::optional<bool> as_expected = as_unprivileged_user(tmp.path, [&] {
    if (::chmod(on_d("noread").c_str(), 0311) != 0) return false;
    dos::drop_listing_cache();
    dos::Directory noread = dos::Directory::open("D:\\NOREAD");
    bool ok = noread && noread.file_length("GAME.ZIP") == 4 && noread.file_length("ALIAS.ZIP") == 4;
    ok = ok && !noread.file_length("PASSWD.TXT") && !noread.open_read("PASSWD.TXT");
    ok = ok && dos::regular_file_length("D:\\NOREAD\\GAME.ZIP") == 4;
    ok = ok && !dos::regular_file_length("D:\\NOREAD\\PASSWD.TXT") &&
         !dos::open("D:\\NOREAD\\PASSWD.TXT", dos::Mode::read);
    dos::drop_listing_cache();
    return ok && !dos::regular_file_length("D:\\NOREAD\\PASSWD.TXT") &&
           dos::regular_file_length("D:\\NOREAD\\ALIAS.ZIP") == 4;
  });
  if (!as_expected) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_TRUE(*as_expected);
}

// The drive entry itself may point anywhere: its target is the root.
TEST_P(Confinement, TheDriveEntryMayLeadAnywhere) {
  fs::create_directory_symlink(host("outside"), host("drives/F"));
  EXPECT_EQ(dos::regular_file_length("F:\\SECRET.TXT"), 6);
  dos::Directory inner = dos::Directory::open("F:\\INNER");
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner.file_length("FILES.BBS"), 1);
}

// A file system that gives no entry types in its listings: every name may
// then be a link, and each is checked as one.
TEST_P(Confinement, ListingsWithoutEntryTypesStillCheckLinks) {
  const dos::UnknownEntryTypes unknown;
  expect_paths();
  expect_root_walk();
}

// A description file of an alternate directory on the drive, read once
// (its directory is then in the listing cache), and replaced by a link
// afterwards: the listing does not vouch for the next open.
TEST_P(Confinement, AFileReplacedByALinkAfterListingIsNotFollowed) {
  put("descr/xxx1.yyy", "GAME.ZIP  1  Alternate\r\n");
  put("descr/xxx2.yyy", "GAME.ZIP  1  Alternate\r\n");
  const std::string first = "D:\\DESCR\\xxx1.yyy";
  const std::string second = "D:\\DESCR\\xxx2.yyy";
  ASSERT_TRUE(dos::open(first, dos::Mode::read));
  ASSERT_EQ(dos::regular_file_length(second), 24);
  fs::remove(on_d("descr/xxx1.yyy"));
  fs::create_symlink(host("outside/secret.txt"), on_d("descr/xxx1.yyy"));
  fs::remove(on_d("descr/xxx2.yyy"));
  fs::create_symlink("../games/game.zip", on_d("descr/xxx2.yyy"));
  EXPECT_FALSE(dos::open(first, dos::Mode::read));
  EXPECT_FALSE(dos::regular_file_length(first));
  // One that now leads elsewhere inside is followed there.
  EXPECT_EQ(dos::regular_file_length(second), 4);
  dos::File f = dos::open(second, dos::Mode::read);
  std::string line;
  ASSERT_TRUE(f.read_line(line, 100));
  EXPECT_EQ(line, "game");
}

}  // namespace
}  // namespace vlm::test
