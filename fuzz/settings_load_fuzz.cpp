// The two settings files as found at start-up, then the program on them:
// the main screen, both setup screens left with Esc, and the way out.
// Input: the colour file's bytes (at most its record's length, the first
// byte giving how many), then the directory file's bytes.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "dos/paths.h"
#include "fuzz_check.h"
#include "screen/color_scheme.h"
#include "settings/app_state.h"
#include "settings/dir_settings.h"
#include "settings/setup/settings_files.h"
#include "shell/menu/shell.h"
#include "support/test_machine.h"
#include "testkit/memory_platform.h"

namespace {

namespace fs = std::filesystem;

// A fresh home for one input, removed afterwards (libFuzzer may end the
// process without running exit handlers).
struct Home {
  fs::path path;
  Home() {
    std::string name = (fs::temp_directory_path() / "vlmfuzzXXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) std::abort();
    path = name;
  }
  ~Home() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  Home(const Home&) = delete;
  Home& operator=(const Home&) = delete;
};

void write(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool terminated(const vlm::Slot& slot) {
  for (char c : slot) {
    if (c == '\0') return true;
  }
  return false;
}

// The record image as loaded: the file's bytes where it had them, except
// that a slot without a terminator gets one after its 30th character.
void check_loaded(std::string_view colours, std::string_view dirs) {
  const vlm::ColorBytes c = vlm::to_bytes(vlm::color_scheme);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    FUZZ_CHECK(c[i] == static_cast<std::uint8_t>(colours[i]));
  }
  const vlm::DirSettings& d = vlm::dir_settings;
  for (const vlm::Slot* slot : {&d.home_dir, &d.cdrom_drive, &d.script_dir, &d.log_dir,
                                &d.editor, &d.descr_name}) {
    FUZZ_CHECK(terminated(*slot));
  }
  const vlm::DirBytes image = vlm::to_bytes(d);
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    const bool forced = i < 6 * vlm::slot_bytes && i % vlm::slot_bytes == vlm::slot_chars &&
                        image[i] == 0;
    FUZZ_CHECK(forced || image[i] == static_cast<std::uint8_t>(dirs[i]));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t colour_length =
      std::min<std::size_t>(static_cast<std::uint8_t>(input[0]) % (vlm::color_scheme_bytes + 1),
                            input.size() - 1);
  const std::string_view colours = input.substr(1, colour_length);
  std::string_view dirs = input.substr(1 + colour_length);
  if (dirs.size() > vlm::dir_settings_bytes) dirs = dirs.substr(0, vlm::dir_settings_bytes);
  const Home home;
  write(home.path / "vlmcolor.ini", colours);
  write(home.path / "vlmdirs.ini", dirs);

  {
    vlm::test::TestMachine tm;
    vlm::home_path = home.path.string();
    vlm::dos::set_home(vlm::home_path);
    FUZZ_CHECK(vlm::load_settings() == 0);
    check_loaded(colours, dirs);
  }

  vlm::test::TestMachine tm;
  tm.m.environment["VELMORA"] = home.path.string();
  tm.m.cwd = home.path.string();
  const std::vector<vlm::Key> walk = {
      vlm::keys::right, vlm::keys::enter, vlm::keys::enter, vlm::keys::esc,  // directories
      vlm::keys::enter, vlm::keys::down, vlm::keys::enter, vlm::keys::esc,   // colours
      vlm::keys::right, vlm::keys::enter, vlm::keys::enter,                  // exit
  };
  tm.m.push_keys(walk);
  FUZZ_CHECK(vlm::run_program() == 0);
  FUZZ_CHECK(tm.m.keys_left() == 0);
  // Leaving the screens with Esc saves nothing.
  FUZZ_CHECK(read(home.path / "vlmcolor.ini") == colours);
  FUZZ_CHECK(read(home.path / "vlmdirs.ini") == dirs);
  return 0;
}
