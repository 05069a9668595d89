// Several processes saving the settings at once on one home, while another
// reads the files over and over: every read sees one whole record, and no
// temporary file stays behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "dos/paths.h"
#include "screen/color_scheme.h"
#include "settings/app_state.h"
#include "settings/dir_settings.h"
#include "settings/setup/settings_files.h"
#include "support/test_machine.h"

namespace vlm {
namespace {

namespace fs = std::filesystem;

constexpr int savers = 10;
constexpr int saves_each = 150;

// Process `i` saves records of its own: colour words and a home slot that name it.
void save_as(const fs::path& home, int i) {
  test::TestMachine tm;
  home_path = home.string();
  dos::set_home(home_path);
  colour_ini_path = home_path + "/vlmcolor.ini";
  dirs_ini_path = home_path + "/vlmdirs.ini";
  color_scheme.menu_fore = static_cast<std::int16_t>(i);
  color_scheme.cursor_value = static_cast<std::int16_t>(i);
  set_slot(dir_settings.home_dir, "C:\\SAVER" + std::to_string(i));
  for (int n = 0; n < saves_each; ++n) {
    if (!save_color_scheme() || !save_dir_settings()) ::_exit(1);
  }
  ::_exit(0);
}

TEST(SettingsConcurrency, ReadersSeeWholeRecordsWhileTenProcessesSave) {
  test::TempDir home;
  // The records each saver may leave, and the files as they are first.
  std::set<std::string> colour_files, dirs_files;
  for (int i = 0; i < savers; ++i) {
    ColorScheme c;
    c.menu_fore = c.cursor_value = static_cast<std::int16_t>(i);
    const ColorBytes cb = to_bytes(c);
    colour_files.insert(std::string(cb.begin(), cb.end()));
    DirSettings d;
    set_slot(d.home_dir, "C:\\SAVER" + std::to_string(i));
    const DirBytes db = to_bytes(d);
    dirs_files.insert(std::string(db.begin(), db.end()));
  }
  home.write("vlmcolor.ini", *colour_files.begin());
  home.write("vlmdirs.ini", *dirs_files.begin());

  std::vector<pid_t> children;
  for (int i = 0; i < savers; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) save_as(home.path, i);
    children.push_back(pid);
  }
  long reads = 0, not_whole = 0;
  std::size_t running = children.size();
  while (running > 0) {
    for (const auto& [file, records] : {std::pair{"vlmcolor.ini", &colour_files}, {"vlmdirs.ini", &dirs_files}}) {
      ++reads;
      if (records->count(home.read(file)) == 0) ++not_whole;
    }
    running = 0;
    for (pid_t pid : children) {
      if (::waitpid(pid, nullptr, WNOHANG) == 0) ++running;
    }
  }
  for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
  std::cout << savers << " processes saved both files " << saves_each << " times each; " << reads
            << " reads meanwhile, " << not_whole << " not a whole record\n";
  EXPECT_EQ(not_whole, 0);
  EXPECT_GT(reads, 0);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(home.path)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"vlmcolor.ini", "vlmdirs.ini"}));
}

}  // namespace
}  // namespace vlm
