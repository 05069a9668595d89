// Directory search on a real host tree: what DOS would show of it.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dos/files.h"
#include "dos/names.h"
#include "dos/search.h"
#include "dos_tree.h"

namespace vlm::test {
namespace {

namespace fs = std::filesystem;
using Search = DosTree;

// Collects the names in the order the search gives them, since that order is part of what the
// tests check. A search that finds nothing or cannot start gives an empty list.
std::vector<std::string> names(std::string_view pattern, std::uint8_t attributes) {
  std::vector<std::string> out;
  dos::Search s;
  dos::FindEntry e;
  for (bool more = s.first(pattern, attributes, e); more; more = s.next(e)) out.push_back(e.name);
  return out;
}

// A drive root in which most entries test one naming rule. A space, a plus sign, a ninth letter, a
// long extension, a trailing dot and the device names nul and con.txt each keep an entry out of
// the results, while lpt4 is an ordinary name. The two names beginning with a dot appear only when
// hidden entries are asked for.
class SearchTree : public Search {
 protected:
  void SetUp() override {
    Search::SetUp();
    mkdir_d("games");
    mkdir_d("Docs");
    mkdir_d(".cache");
    put("readme.txt", "0123456789");
    put("noext", "");
    put("My File", "");
    put("longname9", "");
    put("nul", "");
    put("con.txt", "");
    put("lpt4", "");
    put("a+b", "");
    // These two are the same name in upper case, so they must be shown as one.
    put("Twin.txt", "");
    put("TWIN.TXT", "");
    put("x.toolong", "");
    put("trail.", "");
    // Only the ASCII letters are turned to upper case: the byte 0xE4 stays as it is and sorts
    // after '~' (0x7E).
    put("\xE4ra", "");
    put("~$()!#.{}", "");
    put(".profile", "");
  }
};

TEST_F(SearchTree, ShowsTheValidNamesUpperCasedOnceInByteOrder) {
  const std::uint8_t dirs = dos::attr_directory;
  const std::uint8_t files = 0;
  using N = std::vector<std::string>;
  struct Case {
    const char* pattern;
    std::uint8_t attributes;
    N expected;
  } cases[] = {
      {"D:\\*.*", dirs, N{".", "..", "DOCS", "GAMES", "LPT4", "NOEXT", "README.TXT", "TWIN.TXT",
                          "~$()!#.{}", "\xE4RA"}},
      {"D:\\*.*", files, N{"LPT4", "NOEXT", "README.TXT", "TWIN.TXT", "~$()!#.{}", "\xE4RA"}},
      {"D:\\*.", dirs, N{".", "..", "DOCS", "GAMES", "LPT4", "NOEXT", "\xE4RA"}},
      {"D:\\*.", files, N{"LPT4", "NOEXT", "\xE4RA"}},
      {"D:\\*.*", dirs | dos::attr_hidden,
       N{".", "..", ".CACHE", ".PROFILE", "DOCS", "GAMES", "LPT4", "NOEXT", "README.TXT", "TWIN.TXT",
         "~$()!#.{}", "\xE4RA"}},
      {"D:/*.TXT", dirs, N{"README.TXT", "TWIN.TXT"}},
      {"D:\\readme.txt", files, N{"README.TXT"}},
      {"D:\\?????.*", files, N{"LPT4", "NOEXT", "TWIN.TXT", "\xE4RA"}},
      {"D:\\GAMES\\*.*", dirs, N{".", ".."}},
      {"D:\\GAMES\\*.*", files, N{}},
      {"D:\\NOWHERE\\*.*", dirs, N{}},
      {"D:\\README.TXT\\*.*", dirs, N{}},
      {"D:\\*.BBS", dirs, N{}},
      {"D:\\", dirs, N{}},
      {"Q:\\*.*", dirs, N{}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names(c.pattern, c.attributes), c.expected) << c.pattern << " attributes " << int(c.attributes);
  }
}

TEST_F(SearchTree, EntriesCarrySizeAndAttributes) {
  dos::Search s;
  dos::FindEntry e;
  ASSERT_TRUE(s.first("D:\\*.*", dos::attr_directory, e));
  EXPECT_EQ(e.name, ".");
  EXPECT_EQ(e.attributes & dos::attr_directory, dos::attr_directory);
  std::map<std::string, dos::FindEntry> seen;
  // A do loop, because first() has already filled e with an entry that must be kept as well.
  do seen[e.name] = e;
  while (s.next(e));
  // The ten digits written by the fixture.
  EXPECT_EQ(seen["README.TXT"].size, 10);
  EXPECT_EQ(seen["README.TXT"].attributes & dos::attr_directory, 0);
  EXPECT_EQ(seen["GAMES"].attributes & dos::attr_directory, dos::attr_directory);
  EXPECT_EQ(seen[".."].attributes & dos::attr_directory, dos::attr_directory);
  EXPECT_FALSE(s.next(e)) << "stays at the end";
}

TEST_F(Search, CaseTwinsStandForTheNameAPathResolvesTo) {
  // The sizes, 5 and 6 bytes, tell which twin was taken: 'T' (0x54) sorts before 't' (0x74), so it
  // is Twin.txt.
  put("Twin.txt", "mixed");
  put("twin.txt", "lower!");
  dos::Search s;
  dos::FindEntry e;
  ASSERT_TRUE(s.first("D:\\TWIN.TXT", 0, e));
  EXPECT_EQ(e.name, "TWIN.TXT");
  EXPECT_EQ(e.size, 5) << "the first in byte order, as open would pick";
  EXPECT_FALSE(s.next(e));
}

TEST_F(Search, NestedSearchesAreIndependent) {
  put("a/x1", "");
  put("a/x2", "");
  put("b/y1", "");
  put("b/c/z1", "");
  std::vector<std::string> walk;
  // A depth-first walk as a scanner does it, one search per level.
  std::function<void(const std::string&)> visit = [&](const std::string& dir) {
    // Each level has a search and an entry of its own, so the outer search goes on where it was
    // once the inner one is done: B\Y1 still follows everything below B\C.
    dos::Search s;
    dos::FindEntry e;
    for (bool more = s.first(dir + "\\*.", dos::attr_directory, e); more; more = s.next(e)) {
      // Following "." or ".." would make the walk recurse without end.
      if (e.name == "." || e.name == "..") continue;
      walk.push_back(dir + "\\" + e.name);
      if (e.attributes & dos::attr_directory) visit(dir + "\\" + e.name);
    }
  };
  visit("D:");
  EXPECT_EQ(walk, (std::vector<std::string>{"D:\\A", "D:\\A\\X1", "D:\\A\\X2", "D:\\B", "D:\\B\\C",
                                             "D:\\B\\C\\Z1", "D:\\B\\Y1"}));
}

TEST_F(Search, UnreadableDirectoryYieldsNothing) {
  put("locked/inside", "");
  ASSERT_EQ(::chmod(on_d("locked").c_str(), 0), 0);
  // For an ordinary user the mode bits alone are enough, so the check can run in this process.
  if (::geteuid() != 0) {
    EXPECT_EQ(names("D:\\LOCKED\\*.*", dos::attr_directory), std::vector<std::string>{});
    EXPECT_TRUE(hook_codes.empty());
    return;
  }
  // Permissions do not stop root: search as an unprivileged user in a child.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once the user is changed, the process may no longer change its group.
    // Exit status 3 tells the parent that privileges could not be dropped.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    // A failed expectation in the child would not reach the parent, so the result travels as the
    // exit status. _exit also skips the clean-up handlers that belong to the parent.
    const bool nothing = names("D:\\LOCKED\\*.*", dos::attr_directory).empty();
    ::_exit(nothing && hook_codes.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit status means something only if the child ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "an unreadable directory gave entries or a device error";
}

TEST_F(Search, SearchSeesTheSystemsNewFiles) {
  mkdir_d("g");
  // This first search sees G empty, so the later ones show whether creating and removing a file
  // reaches what is remembered of it.
  EXPECT_EQ(names("D:\\G\\*.*", 0), std::vector<std::string>{});
  ASSERT_TRUE(dos::open("D:\\G\\NEW.LOG", dos::Mode::write).close());
  EXPECT_EQ(names("D:\\G\\*.*", 0), std::vector<std::string>{"NEW.LOG"});
  ASSERT_TRUE(dos::remove("D:\\G\\NEW.LOG"));
  EXPECT_EQ(names("D:\\G\\*.*", 0), std::vector<std::string>{});
}

// A valid name has one to eight characters, then optionally a dot and one to three more, with no
// lower-case letters. A device name is refused with an extension too, as CON.TXT shows, but the
// numbers have limits: COM4 and LPT3 are devices, COM5 and LPT4 are not. Bytes from 0x80 up pass,
// 0x7F does not.
TEST(DosNames, EightDotThreeValidity) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {
      {"A", true},           {"ABCDEFGH", true},  {"ABCDEFGH.XYZ", true}, {"A.B", true},
      {"!#$%&'()", true},    {"-@^_`{}~", true},  {"\x80\xFF", true},     {"ABCDEFGHI", false},
      {"A.BCDE", false},     {"A.", false},       {".A", false},          {"", false},
      {"A B", false},        {"A+B", false},      {"A.B.C", false},       {"a", false},
      {"CON", false},        {"CON.TXT", false},{"NUL", false},         {"COM4", false},
      {"LPT3.X", false},     {"COM5", true},      {"LPT4", true},         {"CONS", true},
      {"A[1]", false},       {"A;B", false},      {"A=B", false},         {"A\x7F", false},
  };
  for (const Case& c : cases) EXPECT_EQ(dos::valid_dos_name(c.name), c.valid) << c.name;
}

TEST(DosNames, PatternsMatchAsTheDirectoryFormCompares) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.", "GAMES", true},        {"*.", "A.TXT", false},       {"*.", ".", true},
      {"*.", "..", true},           {"*.*", "A.TXT", true},       {"*.*", "A", true},
      {"*", "A", true},             {"*", "A.TXT", false},        {"?", "A", true},
      {"?", "AB", false},           {"??", "A", true},            {"FILE?.TXT", "FILE1.TXT", true},
      {"FILE?.TXT", "FILE12.TXT", false}, {"*.BBS", "FILES.BBS", true}, {"F*.B?S", "FILES.BES", true},
      {"F*.B?S", "GILES.BBS", false}, {"files.bbs", "FILES.BBS", true}, {"FILES.BBS", "FILES.BB", false},
      {"A*B.*", "AXYZ.C", true},    {"*.T*", "X.TXT", true},       {"*.*", ".", true},
      {"X.*", ".", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos::pattern_matches(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

}  // namespace
}  // namespace vlm::test
