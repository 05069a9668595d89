/*
 * Isolates a test from earlier ones: process-wide values are assigned back to their defaults, and
 * an in-memory platform is registered while a TestMachine lives. That registration is global, so
 * two machines alive at once would disturb each other. Temporary folders and links belong to their
 * objects, whose destructors delete them and drop filesystem errors instead of throwing.
 */
#include "support/test_machine.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "screen/color_scheme.h"
#include "screen/critical.h"
#include "screen/editors.h"
#include "screen/menus.h"
#include "screen/panel.h"
#include "screen/primitives.h"
#include "screen/speaker.h"
#include "settings/app_state.h"
#include "settings/dir_settings.h"
#include "testkit/dos_state.h"

namespace vlm::test {

void reset_process_state() {
  screen = ScreenState{};
  forget_video_check();
  color_scheme = ColorScheme{};
  menu_state = MenuState{};
  message_panel = MessagePanel{};
  machine_speed = MachineSpeed{};
  saved_cursor_shape = normal_cursor_shape;
  last_critical_error = -1;
  dir_settings = DirSettings{};
  cd_name.assign(1, ' ');
  home_path.clear();
  colour_ini_path.clear();
  dirs_ini_path.clear();
  dos::reset_state();
}

TestMachine::TestMachine() {
  // Has to come first: it replaces `screen` wholesale, so a half_columns set earlier would be
  // lost.
  reset_process_state();
  set_platform(&m);
  screen.half_columns = 40;
  set_machine_speed(3);
}

// The body runs before the member `m` is destroyed, so the platform is unregistered while it still
// exists.
TestMachine::~TestMachine() { set_platform(nullptr); }

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("velmora-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::error_code ec;
    // False when the name already exists, so a folder made by someone else is never adopted.
    if (std::filesystem::create_directory(candidate, ec)) {
      path = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make every folder writable again so a test that removed permissions still cleans up.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // permissions() follows links and would change a folder outside the tree, so links are
    // skipped. The iterator enters a folder on the next increment, after its permissions are
    // widened.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  std::filesystem::remove_all(path, ec);
}

void TempDir::write(const std::string& relative, const std::string& bytes) const {
  auto p = path / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::read(const std::string& relative) const { return read_file(path / relative); }

bool TempDir::exists(const std::string& relative) const {
  std::error_code ec;
  return std::filesystem::exists(path / relative, ec);
}

ShortAlias::ShortAlias(const std::filesystem::path& target) {
  char name[] = "/tmp/vlmXXXXXX";
  if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp");
  link = name;
  // mkdtemp reserves the name by making a folder, which must go before a link can take that name.
  std::filesystem::remove(link);
  std::filesystem::create_directory_symlink(target, link);
}

ShortAlias::~ShortAlias() {
  std::error_code ec;
  std::filesystem::remove(link, ec);
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  // A missing file and an empty one look the same to callers.
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace vlm::test
