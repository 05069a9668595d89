#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dos/paths.h"
#include "screen/color_scheme.h"
#include "settings/app_state.h"
#include "settings/dir_settings.h"
#include "settings/setup/settings_files.h"
#include "support/test_machine.h"
#include "support/unprivileged.h"
#include "testkit/dos_faults.h"

namespace vlm {
namespace {

using test::TempDir;
using test::TestMachine;

struct SaveTest : ::testing::Test {
  TestMachine tm;
  TempDir dir;

  void SetUp() override {
    home_path = dir.path.string();
    dos::set_home(home_path);
    colour_ini_path = home_path + "/vlmcolor.ini";
    dirs_ini_path = home_path + "/vlmdirs.ini";
  }
};

// The colour record with menu_fore 0x0102 and cursor_value -2, the rest as built in.
std::string expected_colour_file() {
  const std::vector<int> words = {0x0102, 15,  4,  3,  4,  3,  1,  218, 191, 217, 192, 179, 196, 15,
                                  1,      31,  2,  31, 4,  14, 4,  3,   15,  1,   15,  4,   1,   -2};
  std::string out;
  for (int w : words) {
    out += static_cast<char>(w & 0xFF);
    out += static_cast<char>((w >> 8) & 0xFF);
  }
  return out;
}

struct SaveCase {
  const char* name;
  std::function<void(const TempDir&)> arrange;
  dos::Faults faults;  // injected before each of the two saves
  bool saved;          // false: the old contents stay
};

// Both records through both save functions: the whole record replaces the
// file, or the file keeps what it held.
TEST_F(SaveTest, WholeRecordOrNothing) {
  const std::string old_colour(60, 'c');
  const std::string old_dirs(100, 'd');
  const auto nothing = [](const TempDir&) {};
  std::vector<SaveCase> cases = {
      {"first save creates the files", [](const TempDir& d) {
         std::filesystem::remove(d.path / "vlmcolor.ini");
         std::filesystem::remove(d.path / "vlmdirs.ini");
       }, {}, true},
      {"an old file of another length is replaced", nothing, {}, true},
      {"the disk fills up", nothing, {.write_limit = 20}, false},
      {"the write fails", nothing, {.fail_write_at = 1}, false},
      // A full disk that shows only when the last buffered bytes go out.
      {"the last flush fails", nothing, {.fail_close_at = 1}, false},
      {"the path is taken by a directory", [](const TempDir& d) {
         std::filesystem::remove(d.path / "vlmcolor.ini");
         std::filesystem::remove(d.path / "vlmdirs.ini");
         std::filesystem::create_directory(d.path / "vlmcolor.ini");
         std::filesystem::create_directory(d.path / "vlmdirs.ini");
       }, {}, false},
  };
  color_scheme.menu_fore = 0x0102;
  color_scheme.cursor_value = -2;
  set_slot(dir_settings.home_dir, "C:\\HOME");
  dir_settings.reserved[0] = 0x7F;
  std::string expected_dirs(392, '\0');
  expected_dirs.replace(0, 7, "C:\\HOME");
  expected_dirs[31] = ' ';
  expected_dirs[124] = ' ';
  expected_dirs.replace(155, 9, "FILES.BBS");
  expected_dirs[186] = 0x7F;

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"vlmcolor.ini", "vlmdirs.ini"}) {
      std::error_code ec;
      std::filesystem::permissions(dir.path / name, std::filesystem::perms::owner_all, ec);
      std::filesystem::remove_all(dir.path / name);
    }
    dir.write("vlmcolor.ini", old_colour);
    dir.write("vlmdirs.ini", old_dirs);
    c.arrange(dir);
    dos::inject_faults(c.faults);
    const bool colour_ok = save_color_scheme();
    dos::inject_faults(c.faults);
    const bool dirs_ok = save_dir_settings();
    dos::clear_faults();

    EXPECT_EQ(colour_ok, c.saved);
    EXPECT_EQ(dirs_ok, c.saved);
    if (c.saved) {
      EXPECT_EQ(dir.read("vlmcolor.ini"), expected_colour_file());
      EXPECT_EQ(dir.read("vlmdirs.ini"), expected_dirs);
    } else if (std::filesystem::is_regular_file(dir.path / "vlmcolor.ini")) {
      EXPECT_EQ(dir.read("vlmcolor.ini"), old_colour);
      EXPECT_EQ(dir.read("vlmdirs.ini"), old_dirs);
    } else {
      EXPECT_TRUE(std::filesystem::is_directory(dir.path / "vlmcolor.ini"));
      EXPECT_TRUE(std::filesystem::is_directory(dir.path / "vlmdirs.ini"));
    }
    // No temporary file is left behind.
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == "vlmcolor.ini" || name == "vlmdirs.ini") << name;
    }
    // The records keep their values whatever happened to the files.
    EXPECT_EQ(color_scheme.menu_fore, 0x0102);
    EXPECT_EQ(slot_text(dir_settings.home_dir), "C:\\HOME");
  }
}

// Refusals that only permissions make, which do not stop root: run as an
// unprivileged user. A read-only settings file keeps its contents; a folder
// that refuses the temporary file still gets a writable file written in place.
TEST_F(SaveTest, PermissionsDecideWhatASaveMayDo) {
  struct Case {
    const char* name;
    std::filesystem::perms files;
    std::filesystem::perms folder;
    bool saved;
  };
  using std::filesystem::perms;
  const Case cases[] = {
      {"the settings files are read-only", perms::owner_read, perms::owner_all, false},
      {"the folder takes no new file", perms::owner_read | perms::owner_write,
       perms::owner_read | perms::owner_exec, true},
  };
  color_scheme.menu_fore = 0x0102;
  color_scheme.cursor_value = -2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::permissions(dir.path, perms::owner_all);
    dir.write("vlmcolor.ini", std::string(60, 'c'));
    dir.write("vlmdirs.ini", std::string(100, 'd'));
    for (const char* name : {"vlmcolor.ini", "vlmdirs.ini"}) std::filesystem::permissions(dir.path / name, c.files);
    std::filesystem::permissions(dir.path, c.folder);
    const std::optional<bool> as_expected = test::as_unprivileged_user(dir.path, [&] {
      const bool colour_ok = save_color_scheme();
      const bool dirs_ok = save_dir_settings();
      const bool colour_file = dir.read("vlmcolor.ini") == (c.saved ? expected_colour_file() : std::string(60, 'c'));
      const bool dirs_file = (dir.read("vlmdirs.ini").size() == 392) == c.saved;
      return colour_ok == c.saved && dirs_ok == c.saved && colour_file && dirs_file;
    });
    std::filesystem::permissions(dir.path, perms::owner_all);
    if (!as_expected) GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_TRUE(*as_expected);
    std::size_t names = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) names += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(names, 2u) << "no temporary file stays behind";
  }
}

// A sysop may keep the settings elsewhere and link them into the home: a
// save replaces the file the link points to and leaves the link in place.
TEST_F(SaveTest, LinkedSettingsFilesStayLinked) {
  dir.write("shared/colours.bin", std::string(56, 'x'));
  dir.write("shared/dirs.bin", std::string(392, 'y'));
  std::filesystem::create_symlink(dir.path / "shared/colours.bin", dir.path / "vlmcolor.ini");
  std::filesystem::create_symlink("shared/dirs.bin", dir.path / "vlmdirs.ini");
  color_scheme.menu_fore = 0x0102;
  color_scheme.cursor_value = -2;

  ASSERT_TRUE(save_color_scheme());
  ASSERT_TRUE(save_dir_settings());

  EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "vlmcolor.ini"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "vlmdirs.ini"));
  EXPECT_EQ(dir.read("shared/colours.bin"), expected_colour_file());
  EXPECT_EQ(dir.read("shared/dirs.bin").substr(155, 9), "FILES.BBS");
  // No temporary file stays behind, beside the links or their targets.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path)) {
    left.push_back(e.path().lexically_relative(dir.path).string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"shared", "shared/colours.bin", "shared/dirs.bin",
                                            "vlmcolor.ini", "vlmdirs.ini"}));
}

}  // namespace
}  // namespace vlm
