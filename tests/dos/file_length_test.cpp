// Taking a file's length without opening it: it must say yes exactly where
// opening the file for reading would, with the same codes, and never touch
// or block on anything that is not a regular file.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dos/errors.h"
#include "dos/files.h"
#include "dos/paths.h"
#include "dos_tree.h"
#include "support/unprivileged.h"
#include "testkit/dos_faults.h"

namespace vlm::test {
namespace {

namespace fs = std::filesystem;
using FileLength = DosTree;
using Length = std::optional<std::int64_t>;

// What the long way gives: open for reading, take the length, close.
Length length_by_open(const std::string& dos_path) {
  dos::File f = dos::open(dos_path, dos::Mode::read);
  if (!f) return std::nullopt;
  const std::int64_t n = f.length();
  if (n < 0) return std::nullopt;
  return n;
}

// Descriptors the process holds (Linux), -1 when that cannot be told.
int open_descriptors() {
  DIR* d = ::opendir("/proc/self/fd");
  if (d == nullptr) return -1;
  int n = 0;
  while (::readdir(d) != nullptr) ++n;
  ::closedir(d);
  return n;
}

TEST_F(FileLength, AgreesWithOpeningTheFile) {
  put("games/game.zip", std::string(3000, 'g'));
  put("games/empty.txt", "");
  put("games/Mixed.Arj", "12345");
  put("games/deep/inner/x.dat", "x");
  put("UPPER/FILE.ZIP", "ab");
  mkdir_d("games/subdir");
  ASSERT_EQ(::mkfifo(on_d("games/pipe").c_str(), 0600), 0);
  fs::create_symlink(on_d("games/pipe"), on_d("games/topipe"));
  fs::create_symlink(on_d("games/game.zip"), on_d("games/link.zip"));
  fs::create_symlink(on_d("games/gone"), on_d("games/dangling"));
  fs::create_directory_symlink(on_d("games"), tmp.path / "drives" / "E");

  struct Case {
    const char* dos;
    Length expected;
  } cases[] = {
      {"D:\\GAMES\\GAME.ZIP", 3000},
      {"d:/games/game.zip", 3000},
      {"D:\\Games\\Game.Zip", 3000},
      {"D:\\GAMES\\EMPTY.TXT", 0},
      {"D:\\GAMES\\MIXED.ARJ", 5},
      {"D:\\GAMES\\DEEP\\INNER\\X.DAT", 1},
      {"D:\\upper\\file.zip", 2},
      {"D:\\GAMES\\LINK.ZIP", 3000},
      {"E:\\GAME.ZIP", 3000},
      {"D:\\GAMES\\..\\GAMES\\.\\GAME.ZIP", 3000},
      {"D:\\..\\GAMES\\GAME.ZIP", 3000},
      {"D:GAMES\\GAME.ZIP", 3000},
      {"D:\\GAMES\\MISSING.ZIP", std::nullopt},
      {"D:\\NOWHERE\\GAME.ZIP", std::nullopt},
      {"D:\\GAMES\\GAME.ZIP\\INSIDE", std::nullopt},
      {"D:\\GAMES\\DANGLING", std::nullopt},
      {"D:\\GAMES\\SUBDIR", std::nullopt},
      {"D:\\GAMES\\SUBDIR\\", std::nullopt},
      {"D:\\GAMES", std::nullopt},
      {"D:\\", std::nullopt},
      {"D:", std::nullopt},
      {"D:\\GAMES\\PIPE", std::nullopt},
      {"D:\\GAMES\\TOPIPE", std::nullopt},
      {"Q:\\GAME.ZIP", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos);
    const dos::Result<std::int64_t> length = dos::regular_file_length(c.dos);
    EXPECT_EQ(length, c.expected);
    if (!c.expected) {
      EXPECT_EQ(length.failure().code, -1) << "not a device error";
    }
    EXPECT_EQ(length_by_open(c.dos), c.expected) << "opening tells the same";
  }
  EXPECT_EQ(dos::regular_file_length(std::string("D:\\GAMES\\GAME.ZIP\0X", 19)), std::nullopt);
  EXPECT_TRUE(hook_codes.empty());

  // A host path without a drive, relative to the home directory.
  tmp.write("local.txt", "four");
  EXPECT_EQ(dos::regular_file_length("LOCAL.TXT"), 4);
  EXPECT_EQ(dos::regular_file_length(host("local.txt")), 4);
}

TEST_F(FileLength, DevicesAreNeverOpened) {
  if (::access("/dev/null", R_OK) != 0) GTEST_SKIP() << "no /dev/null";
  fs::create_directory_symlink("/dev", tmp.path / "drives" / "X");
  // A terminal or a FIFO would block or change state if opened; none of these is a file.
  for (const char* path : {"X:\\NULL", "X:\\TTY", "X:\\ZERO", "X:\\"}) {
    SCOPED_TRACE(path);
    const dos::Result<std::int64_t> length = dos::regular_file_length(path);
    EXPECT_EQ(length, std::nullopt);
    EXPECT_EQ(length.failure().code, -1);
  }
  EXPECT_TRUE(hook_codes.empty());
}

// Root reads every file whatever its bits, so the cases run as a user
// without privileges, owner of the tree.
TEST_F(FileLength, ReadPermissionDecidesAsOpenDoes) {
  struct Case {
    const char* name;
    mode_t mode;
  } cases[] = {
      {"owner.zip", 0400},
      {"none.zip", 0000},
      // The owner's own bits decide for the owner, whatever the others may do.
      {"others.zip", 0044},
      {"writeonly.zip", 0200},
  };
  for (const Case& c : cases) {
    put(std::string("perm/") + c.name, "abc");
    ASSERT_EQ(::chmod(on_d(std::string("perm/") + c.name).c_str(), c.mode), 0);
  }
  // A directory that may be listed but not searched hides its files' lengths.
  put("closed/inside.zip", "abc");
  dos::drop_listing_cache();
  ASSERT_EQ(dos::resolve("D:\\CLOSED\\INSIDE.ZIP"), on_d("closed/inside.zip"));
  ASSERT_EQ(::chmod(on_d("closed").c_str(), 0600), 0);

  const std::optional<bool> as_expected = as_unprivileged_user(tmp.path, [&] {
    bool all = true;
    auto check = [&](const std::string& dos_path, const Length& expected) {
      const Length by_length = dos::regular_file_length(dos_path);
      const Length by_open = length_by_open(dos_path);
      if (by_length == expected && by_open == expected) return;
      all = false;
      std::fprintf(stderr, "%s: length %lld, open %lld, expected %lld\n", dos_path.c_str(),
                   static_cast<long long>(by_length.value_or(-1)), static_cast<long long>(by_open.value_or(-1)),
                   static_cast<long long>(expected.value_or(-1)));
    };
    for (const Case& c : cases) {
      check(std::string("D:\\PERM\\") + c.name, (c.mode & S_IRUSR) != 0 ? Length(3) : std::nullopt);
    }
    check("D:\\CLOSED\\INSIDE.ZIP", std::nullopt);
    return all && hook_codes.empty();
  });
  ::chmod(on_d("closed").c_str(), 0700);
  if (!as_expected) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_TRUE(*as_expected);
}

TEST_F(FileLength, CountsAsAnOpenForInjectedFaults) {
  put("a.zip", "12");
  dos::inject_faults({.fail_open_at = 2, .error_code = 2});
  EXPECT_EQ(dos::regular_file_length("D:\\A.ZIP"), 2);
  const dos::Result<std::int64_t> refused = dos::regular_file_length("D:\\A.ZIP");
  EXPECT_EQ(refused, std::nullopt);
  EXPECT_EQ(refused.failure().code, 2);
  EXPECT_EQ(hook_codes, std::vector<int>{2});
  EXPECT_EQ(dos::regular_file_length("D:\\A.ZIP"), 2);

  // One count for both kinds of open.
  hook_codes.clear();
  dos::inject_faults({.fail_open_at = 3, .error_code = 12});
  EXPECT_TRUE(dos::open("D:\\A.ZIP", dos::Mode::read).is_open());
  EXPECT_EQ(dos::regular_file_length("D:\\A.ZIP"), 2);
  EXPECT_FALSE(dos::open("D:\\A.ZIP", dos::Mode::read).is_open());
  EXPECT_EQ(dos::regular_file_length("D:\\A.ZIP"), 2);
  EXPECT_EQ(hook_codes, std::vector<int>{12});

  hook_codes.clear();
  dos::inject_faults({.fail_open_at = 1, .error_code = -1});
  const dos::Result<std::int64_t> no_device = dos::regular_file_length("D:\\A.ZIP");
  EXPECT_EQ(no_device, std::nullopt);
  EXPECT_EQ(no_device.failure().code, -1);
  EXPECT_TRUE(hook_codes.empty());
}

TEST_F(FileLength, FollowsTheSystemsOwnRenames) {
  put("OLD/A.ZIP", "12345");
  put("OLD/B.ZIP", "12");
  // Two files of one directory, so that the directory is held.
  ASSERT_EQ(dos::regular_file_length("D:\\OLD\\A.ZIP"), 5);
  ASSERT_EQ(dos::regular_file_length("D:\\OLD\\B.ZIP"), 2);
  ASSERT_TRUE(dos::rename("D:\\OLD", "D:\\NEW"));
  EXPECT_EQ(dos::regular_file_length("D:\\OLD\\A.ZIP"), std::nullopt) << "the old directory is gone";
  EXPECT_EQ(dos::regular_file_length("D:\\NEW\\A.ZIP"), 5);

  ASSERT_TRUE(dos::rename("D:\\NEW\\A.ZIP", "D:\\NEW\\C.ZIP"));
  EXPECT_EQ(dos::regular_file_length("D:\\NEW\\A.ZIP"), std::nullopt);
  EXPECT_EQ(dos::regular_file_length("D:\\NEW\\c.zip"), 5);
  ASSERT_TRUE(dos::remove("D:\\NEW\\C.ZIP"));
  EXPECT_EQ(dos::regular_file_length("D:\\NEW\\C.ZIP"), std::nullopt);
}

TEST_F(FileLength, OutsideChangesAreSeenOnceTheCacheIsDropped) {
  put("g/a.zip", "1");
  ASSERT_EQ(dos::regular_file_length("D:\\G\\A.ZIP"), 1);
  // Replaced by another program: a new directory of the same name.
  fs::rename(on_d("g"), on_d("g.old"));
  put("g/a.zip", "123");
  put("g/b.zip", "1234");
  dos::drop_listing_cache();
  EXPECT_EQ(dos::regular_file_length("D:\\G\\A.ZIP"), 3);
  EXPECT_EQ(dos::regular_file_length("D:\\G\\B.ZIP"), 4);
}

TEST_F(FileLength, NothingIsHeldOpenWhileTheProgramWaits) {
  const int before = open_descriptors();
  if (before < 0) GTEST_SKIP() << "no /proc/self/fd";
  for (const char* name : {"a/x.zip", "b/x.zip"}) put(name, "x");
  for (const char* dir : {"A", "B"}) {
    // Asked for again, a directory is held.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dos::regular_file_length(std::string("D:\\") + dir + "\\X.ZIP"), 1);
    EXPECT_EQ(open_descriptors(), before + 1) << "one directory at a time";
  }
  // Every wait for a key drops the cache; a CD can be changed then.
  dos::drop_listing_cache();
  EXPECT_EQ(open_descriptors(), before);
}

// Files of one directory are resolved one after the other; each must resolve
// as it would with nothing remembered from the one before.
TEST_F(FileLength, RepeatedDirectoriesResolveAsAfresh) {
  put("games/a.zip", "a");
  put("games/B.ZIP", "bb");
  put("games/sub/c.zip", "ccc");
  put("other/a.zip", "aaaa");
  tmp.write("games/a.zip", "home");
  const char* sequence[] = {
      "D:\\GAMES\\A.ZIP",     "D:\\GAMES\\B.ZIP",       "D:\\GAMES\\NEW.ZIP",  "D:\\GAMES\\SUB",
      "D:\\GAMES\\SUB\\C.ZIP", "D:\\GAMES\\..\\OTHER\\A.ZIP", "D:\\GAMES\\.",   "D:\\GAMES\\..",
      "D:\\GAMES\\",          "D:\\OTHER\\A.ZIP",      "D:/GAMES/A.ZIP",      "D:GAMES\\A.ZIP",
      "GAMES\\A.ZIP",         "GAMES\\B.ZIP",          "/:",                  "/:\\A.ZIP",
      "D:\\A.ZIP\\..\\GAMES\\A.ZIP", "D:\\NOWHERE\\A.ZIP", "D:\\NOWHERE\\B.ZIP", "Q:\\GAMES\\A.ZIP",
  };
  std::vector<std::optional<std::string>> warm;
  std::vector<Length> warm_lengths;
  for (const char* p : sequence) {
    warm.push_back(dos::resolve(p));
    warm_lengths.push_back(dos::regular_file_length(p));
  }
  for (std::size_t i = 0; i < std::size(sequence); ++i) {
    SCOPED_TRACE(sequence[i]);
    dos::drop_listing_cache();
    EXPECT_EQ(dos::resolve(sequence[i]), warm[i]);
    EXPECT_EQ(dos::regular_file_length(sequence[i]), warm_lengths[i]);
  }
  EXPECT_EQ(warm_lengths[0], 1);
  EXPECT_EQ(warm_lengths[12], 4) << "relative to the home directory";
  EXPECT_EQ(warm[14], std::nullopt) << "'/' is no drive letter";
}

}  // namespace
}  // namespace vlm::test
