// DOS paths resolved on a real host tree: drives, case, confinement, the
// listing cache.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "dos/errors.h"
#include "dos/files.h"
#include "dos/internal/host_names.h"
#include "dos/internal/listing_cache.h"
#include "dos/names.h"
#include "dos/paths.h"
#include "dos/search.h"
#include "dos_tree.h"
#include "platform/platform.h"
#include "screen/menus.h"
#include "testkit/dos_state.h"

namespace vlm::test {
namespace {

namespace fs = std::filesystem;
using Resolve = DosTree;

// A drive's folder may be named with or without the colon and in either case. The answer keeps the
// entry's own spelling, and a bare drive gives its folder without a trailing slash.
TEST_F(Resolve, EveryDriveTableSpellingNamesTheDrive) {
  for (const char* entry : {"D", "d", "D:", "d:"}) {
    SCOPED_TRACE(entry);
    // A new home for each spelling, so that just one entry can stand for D: at a time.
    TempDir home;
    home.write(std::string("drives/") + entry + "/games/files.bbs", "x");
    dos::set_home(home.path.string());
    std::string root = (home.path / "drives" / entry).string();
    EXPECT_EQ(dos::resolve("D:\\GAMES\\FILES.BBS"), root + "/games/files.bbs");
    EXPECT_EQ(dos::resolve("d:/games/files.bbs"), root + "/games/files.bbs");
    EXPECT_EQ(dos::resolve("D:"), root);
    EXPECT_EQ(dos::resolve("D:\\"), root);
  }
}

TEST_F(Resolve, ComponentsMatchCaseInsensitivelyExactFirst) {
  put("games/files.bbs", "lower");
  put("UTIL/FILES.BBS", "upper");
  // Without an exact FILES.BBS here, byte order decides: 'F' (0x46) comes before 'f' (0x66), so
  // Files.bbs wins.
  put("twins/Files.bbs", "");
  put("twins/files.bbs", "");
  // Three spellings of one name. FILES.bbs equals none of them, and FILES.BBS is the first in byte
  // order because 'I' (0x49) sorts before 'i' (0x69).
  put("exact/files.bbs", "");
  put("exact/FILES.BBS", "");
  put("exact/Files.bbs", "");
  struct Case {
    const char* dos;
    const char* host;
  } cases[] = {
      {"D:\\GAMES\\FILES.BBS", "games/files.bbs"},
      {"D:\\util\\files.bbs", "UTIL/FILES.BBS"},
      {"D:\\Games\\Files.Bbs", "games/files.bbs"},
      // No exact name: the first match in byte order.
      {"D:\\TWINS\\FILES.BBS", "twins/Files.bbs"},
      // The exact name wins over earlier matches.
      {"D:\\EXACT\\files.bbs", "exact/files.bbs"},
      {"D:\\EXACT\\FILES.BBS", "exact/FILES.BBS"},
      {"D:\\EXACT\\FILES.bbs", "exact/FILES.BBS"},
      // Nothing matches: kept as written, so it can be created.
      {"D:\\GAMES\\NEW.DAT", "games/NEW.DAT"},
      {"D:\\NOWHERE\\Deeper\\X", "NOWHERE/Deeper/X"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos::resolve(c.dos), on_d(c.host)) << c.dos;
  }
}

// The resolved path goes on through the link's own name, drives/e, and is not rewritten to the
// folder the link points to.
TEST_F(Resolve, DriveMayBeASymlinkToADirectory) {
  tmp.write("cdrom/games/files.bbs", "on the cd");
  fs::create_directory_symlink(tmp.path / "cdrom", tmp.path / "drives" / "e");
  EXPECT_EQ(dos::resolve("E:\\GAMES\\FILES.BBS"), host("drives/e/games/files.bbs"));
  dos::File f = dos::open("E:\\GAMES\\FILES.BBS", dos::Mode::read);
  ASSERT_TRUE(f.is_open());
  std::string line;
  ASSERT_TRUE(f.read_line(line, 100));
  EXPECT_EQ(line, "on the cd");
}

// Three ways for a drive to be unusable: Q: has no entry, I: is a plain file that is no image, and
// K: is a link whose target does not exist.
TEST_F(Resolve, DriveWithoutUsableEntryFailsCleanly) {
  tmp.write("drives/I", "a plain file: no ISO 9660 image");
  fs::create_directory_symlink(tmp.path / "missing", tmp.path / "drives" / "K");
  for (const char* path : {"Q:\\X", "Q:", "I:\\GAMES", "K:\\"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(dos::resolve(path), std::nullopt);
    const dos::File out = dos::open(path, dos::Mode::write);
    EXPECT_FALSE(out.is_open());
    // The code -1 together with the empty hook_codes below says that this is an ordinary failure
    // and not a DOS device error.
    EXPECT_EQ(out.open_failure().code, -1);
    dos::Search s;
    dos::FindEntry e;
    EXPECT_FALSE(s.first(std::string(path) + "\\*.*", dos::attr_directory, e));
  }
  EXPECT_TRUE(hook_codes.empty());
  // The open for writing must not fall back to a host file named "Q:" in the home directory.
  EXPECT_FALSE(fs::exists(tmp.path / "Q:"));
}

// At the drive's root ".." stays where it is. In D:\GAMES\..\..\X the first ".." goes from GAMES
// back to the root, the second changes nothing, and X is then looked up in the root. A path
// without a slash after the colon starts at the root as well.
TEST_F(Resolve, DotDotNeverLeavesTheDrive) {
  mkdir_d("games");
  struct Case {
    const char* dos;
    const char* host;
  } cases[] = {
      {"D:\\..\\..\\etc\\passwd", "etc/passwd"},
      {"D:\\GAMES\\..\\..\\X", "X"},
      {"D:..\\X", "X"},
      {"D:/../../..", ""},
      {"D:\\.\\..\\GAMES\\.\\", "games"},
      {"D:\\GAMES\\..\\GAMES\\..\\..\\GAMES", "games"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos::resolve(c.dos), on_d(c.host)) << c.dos;
  }
}

TEST_F(Resolve, HostPathsWithoutDrive) {
  tmp.write("x/y", "deep");
  tmp.write("sub/file.txt", "");
  // Typed in upper case, the way the system hands over what the operator typed.
  std::string upper = dos::detail::fold(tmp.path.string());
  EXPECT_EQ(dos::resolve(upper + "/X\\Y"), host("x/y"));
  EXPECT_EQ(dos::resolve("SUB\\FILE.TXT"), host("sub/file.txt"));
  EXPECT_EQ(dos::resolve(".\\SUB\\FILE.TXT"), host("sub/file.txt"));
  // A relative host path may climb out of the home directory, as on the host.
  EXPECT_EQ(dos::resolve("..\\" + tmp.path.filename().string() + "\\SUB"),
            (tmp.path / ".." / tmp.path.filename() / "sub").string());
  // Climbing above the host's root stays at the root.
  EXPECT_EQ(dos::resolve("/../.."), "/");

  const char* old_home = std::getenv("HOME");
  // Copied before HOME is changed, since setenv may invalidate the pointer getenv returned.
  std::string saved = old_home ? old_home : "";
  ::setenv("HOME", tmp.path.c_str(), 1);
  EXPECT_EQ(dos::resolve("~/SUB/FILE.TXT"), host("sub/file.txt"));
  EXPECT_EQ(dos::resolve("~"), tmp.path.string());
  ::unsetenv("HOME");
  // Without HOME a "~" path has no meaning, so it gives no path instead of a file named "~".
  EXPECT_EQ(dos::resolve("~/SUB"), std::nullopt);
  // HOME is put back for later tests in this process, but only if it was set to begin with.
  if (old_home) ::setenv("HOME", saved.c_str(), 1);
}

// Each malformed path must be refused, stay below the drive's folder, or merely give some result
// when it is a host path. None of them names an existing file, so opening for reading must fail
// every time.
TEST_F(Resolve, MalformedPathsNeverEscape) {
  mkdir_d("games");
  enum class Expect { nothing, inside_drive, inside_home };
  std::string binary;
  // Since 7 and 255 share no factor, this gives each byte from 1 to 255 exactly once, from 8 for i
  // = 1 to 1 for i = 255. Separators, dots and colons are among them, but no NUL.
  for (int i = 1; i < 256; ++i) binary += static_cast<char>(i * 7 % 255 + 1);
  std::string climbs = "D:";
  for (int i = 0; i < 3000; ++i) climbs += "..\\";
  // The path is a std::string so that a NUL inside it survives. The explicit length 22 in the
  // table counts the 8 characters of D:\GAMES, the NUL and the 13 characters after it.
  struct Case {
    std::string path;
    Expect expect;
  } cases[] = {
      {"", Expect::nothing},
      {std::string("D:\\GAMES\0/../../../etc", 22), Expect::nothing},
      {std::string(1, '\0'), Expect::nothing},
      {"1:\\X", Expect::nothing},
      {"::", Expect::nothing},
      {"\xC4:\\X", Expect::nothing},
      {"\\\\\\\\", Expect::inside_home},  // the host root: "/" is a host path
      {std::string(10000, '\\'), Expect::inside_home},
      {std::string(10000, 'A'), Expect::inside_home},
      {"D:" + std::string(10000, '\\'), Expect::inside_drive},
      {"D:\\" + binary, Expect::inside_drive},
      {"D:" + binary + "\\..\\..\\..", Expect::inside_drive},
      {climbs + "etc", Expect::inside_drive},
      {"D:\\~\\..\\/etc", Expect::inside_drive},
      {"d:\\GAMES\\" + std::string(5000, 'x') + "\\..\\..\\..\\..", Expect::inside_drive},
      {binary, Expect::inside_home},
  };
  std::string root = on_d("");
  for (const Case& c : cases) {
    // Long paths are cut to 40 characters and unprintable bytes escaped, to keep a failure message
    // readable.
    SCOPED_TRACE(testing::PrintToString(c.path.substr(0, 40)));
    std::optional<std::string> r = dos::resolve(c.path);
    dos::File f = dos::open(c.path, dos::Mode::read);
    EXPECT_FALSE(f.is_open());
    switch (c.expect) {
      case Expect::nothing:
        EXPECT_EQ(r, std::nullopt);
        break;
      case Expect::inside_drive:
        ASSERT_TRUE(r.has_value());
        // The slash matters: comparing with the root alone would also accept a neighbouring folder
        // whose name merely begins the same way.
        EXPECT_TRUE(*r == root || r->rfind(root + "/", 0) == 0) << *r;
        // The prefix check cannot see a climb after the root, as in root/../x, so ".." is ruled
        // out as a component in the middle and, on the next line, at the end.
        EXPECT_EQ(r->find("/../"), std::string::npos);
        EXPECT_FALSE(r->ends_with("/.."));
        break;
      case Expect::inside_home:
        // A host path: any result will do, as long as there is no crash.
        EXPECT_TRUE(r.has_value());
        break;
    }
  }
}

// The paths are made of separators, dots, wildcards and letters of names that exist. The seed is
// fixed, so a failing path comes up again in the next run.
TEST_F(Resolve, RandomPathsStayInsideTheDrive) {
  put("games/arcade/files.bbs", "");
  put("games/.hidden", "");
  // Both separators are in here twice and the dot four times, which makes climbs and empty
  // components frequent.
  const std::string alphabet = "\\/..\\/..:~*?GAMESgamesArcade\x01\xFF ";
  std::mt19937 random(12345);
  std::string root = on_d("");
  for (int i = 0; i < 3000; ++i) {
    std::string path = "D:";
    std::size_t length = random() % 40;
    for (std::size_t k = 0; k < length; ++k) path += alphabet[random() % alphabet.size()];
    SCOPED_TRACE(testing::PrintToString(path));
    std::optional<std::string> r = dos::resolve(path);
    // The alphabet has no NUL and the drive exists, so every path must resolve to something.
    ASSERT_TRUE(r.has_value());
    ASSERT_TRUE(*r == root || r->rfind(root + "/", 0) == 0) << *r;
    // The added slash lets one search find ".." both in the middle and at the end.
    ASSERT_EQ((*r + "/").find("/../"), std::string::npos) << *r;

    // The same text also serves as a search pattern, and whatever the search shows must be a name
    // DOS could hold.
    dos::Search s;
    dos::FindEntry e;
    for (bool more = s.first(path, dos::attr_directory | dos::attr_hidden, e); more; more = s.next(e)) {
      bool dots = e.name == "." || e.name == "..";
      // A hidden host name such as .HIDDEN is shown with its dot, which no 8.3 name may begin
      // with, so the rest is checked without it.
      std::string_view shown = e.name[0] == '.' && !dots ? std::string_view(e.name).substr(1) : e.name;
      ASSERT_TRUE(dots || dos::valid_dos_name(shown)) << e.name;
    }
  }
}

// A batch of 100 names in one directory must cost two listings in total, not two for each name.
TEST_F(Resolve, EachDirectoryIsListedOncePerBatch) {
  for (int i = 0; i < 100; ++i) put("games/file" + std::to_string(i) + ".dat", "");
  dos::drop_listing_cache();
  // The counter keeps growing, so the test compares differences. The cache is dropped first so
  // that nothing listed earlier hides a read.
  std::size_t before = dos::listings_read();
  for (int i = 0; i < 100; ++i) {
    std::string name = "FILE" + std::to_string(i) + ".DAT";
    ASSERT_EQ(dos::resolve("D:\\GAMES\\" + name), on_d("games/file" + std::to_string(i) + ".dat"));
  }
  // The drive root and GAMES.
  EXPECT_EQ(dos::listings_read() - before, 2u);
}

TEST_F(Resolve, CacheKeepsOnlyTheMostRecentDirectories) {
  // Twenty directories more than the cache holds, so the earliest ones must be dropped.
  const int dirs = static_cast<int>(dos::detail::listing_capacity) + 20;
  for (int i = 0; i < dirs; ++i) put("d" + std::to_string(i) + "/f", "");
  dos::drop_listing_cache();
  for (int i = 0; i < dirs; ++i) dos::resolve("D:\\D" + std::to_string(i) + "\\F");
  EXPECT_LE(dos::listings_cached(), dos::detail::listing_capacity);

  std::size_t before = dos::listings_read();
  dos::resolve("D:\\D" + std::to_string(dirs - 1) + "\\F");
  EXPECT_EQ(dos::listings_read(), before) << "the newest directory is still cached";
  // Exactly one read: only D0 had to be listed again. The listing of the drive's root, which every
  // one of these paths passes through, outlived all the evictions.
  dos::resolve("D:\\D0\\F");
  EXPECT_EQ(dos::listings_read(), before + 1) << "the oldest directory was dropped";
}

TEST_F(Resolve, CacheFollowsTheSystemsOwnChanges) {
  put("g/a.txt", "lower");
  put("g/A.TXT", "upper");
  put("g/x.tmp", "tmp");
  ASSERT_EQ(dos::resolve("D:\\G\\NEW.TXT"), on_d("g/NEW.TXT"));  // lists G

  // Created by the system: found case-insensitively without a new listing.
  ASSERT_TRUE(dos::open("D:\\G\\NEW.TXT", dos::Mode::write).close());
  EXPECT_EQ(dos::resolve("D:\\G\\new.txt"), on_d("g/NEW.TXT"));

  // Removed: the case twin left behind is what the name means now.
  ASSERT_TRUE(dos::remove("D:\\G\\A.TXT"));
  EXPECT_EQ(dos::resolve("D:\\G\\A.TXT"), on_d("g/a.txt"));

  // Renamed: the new name is known, the old one is gone.
  ASSERT_TRUE(dos::rename("D:\\G\\X.TMP", "D:\\G\\X.DAT"));
  EXPECT_EQ(dos::resolve("D:\\G\\x.dat"), on_d("g/X.DAT"));
  // With x.tmp gone nothing matches, so the name comes back as written. A stale entry would have
  // given g/x.tmp.
  EXPECT_EQ(dos::resolve("D:\\G\\X.TMP"), on_d("g/X.TMP"));
  // Read from the host's folder, to show that the files themselves changed and not just the cache.
  EXPECT_EQ(host_names("g"), (std::vector<std::string>{"NEW.TXT", "X.DAT", "a.txt"}));
}

// The directory leaves its name and comes back with one file more. Had the first listing of OLD,
// which knows only f, survived under that path, the last lookup would find no match and answer
// OLD/g instead of OLD/G.
TEST_F(Resolve, RenamedDirectoryLeavesNoStaleListing) {
  put("OLD/f", "");
  ASSERT_EQ(dos::resolve("D:\\OLD\\F"), on_d("OLD/f"));
  ASSERT_TRUE(dos::rename("D:\\OLD", "D:\\NEW"));
  ASSERT_TRUE(dos::open("D:\\NEW\\G", dos::Mode::write).close());
  ASSERT_TRUE(dos::rename("D:\\NEW", "D:\\OLD"));
  EXPECT_EQ(dos::resolve("D:\\OLD\\g"), on_d("OLD/G"));
}

TEST_F(Resolve, ChangesMadeOutsideAreSeenAfterTheCacheIsDropped) {
  mkdir_d("g");
  ASSERT_EQ(dos::resolve("D:\\G\\OUT.TXT"), on_d("g/OUT.TXT"));
  // put() writes past the DOS layer, so the cached listing of G still lacks the name and the path
  // is answered as typed.
  put("g/out.txt", "made by another program");
  EXPECT_EQ(dos::resolve("D:\\G\\OUT.TXT"), on_d("g/OUT.TXT")) << "G is not listed again per file";
  dos::drop_listing_cache();
  EXPECT_EQ(dos::resolve("D:\\G\\OUT.TXT"), on_d("g/out.txt"));
  // A drive entry made outside is seen too.
  EXPECT_EQ(dos::resolve("F:\\"), std::nullopt);
  fs::create_directory(tmp.path / "drives" / "F");
  EXPECT_EQ(dos::resolve("F:\\"), std::nullopt) << "the drive table is not read per path";
  // Dropping the cache forgets the drive table too, not only the directory listings.
  dos::drop_listing_cache();
  EXPECT_EQ(dos::resolve("F:\\"), host("drives/F"));
}

// What another program changes while velmora waits for a key is seen by the
// next operation, through the names, the remembered directory and the held
// directory alike.
TEST_F(Resolve, EveryWaitForAKeyForgetsWhatWasSeen) {
  TestMachine machine;
  dos::set_home(tmp.path.string());
  put("g/a.zip", "1");
  put("g/b.zip", "22");
  // The toolkit's one wait for a key drops the cache.
  for (auto wait : {+[] { wait_key(); }}) {
    // Two keys, because each round waits twice.
    machine.m.push_keys({keys::enter, keys::enter});
    // Going from A to B and back leaves answers for both files and for their directory behind
    // before the directory is swapped.
    for (const char* p : {"D:\\G\\A.ZIP", "D:\\G\\B.ZIP", "D:\\G\\A.ZIP"}) ASSERT_TRUE(dos::regular_file_length(p));
    ASSERT_EQ(dos::resolve("D:\\G\\NEW.ZIP"), on_d("g/NEW.ZIP"));
    // Another program puts a new directory where G was, with other files.
    fs::rename(on_d("g"), on_d("g.old"));
    put("g/new.zip", "333");
    // The new lengths, 3 and 4, differ from the old 1 and 2, so an answer from the old directory
    // would show.
    put("g/a.zip", "4444");
    wait();
    EXPECT_EQ(dos::resolve("D:\\G\\NEW.ZIP"), on_d("g/new.zip"));
    EXPECT_EQ(dos::regular_file_length("D:\\G\\NEW.ZIP"), 3);
    EXPECT_EQ(dos::regular_file_length("D:\\G\\A.ZIP"), 4);
    EXPECT_EQ(dos::regular_file_length("D:\\G\\B.ZIP"), std::nullopt);
    fs::remove_all(on_d("g"));
    fs::rename(on_d("g.old"), on_d("g"));
    // Uses up the second key and forgets the swapped directory, now that the first one is back in
    // place.
    wait();
  }
}

}  // namespace
}  // namespace vlm::test
