/*
 * Checks how start-up turns two settings files into the global colour and directory records, and
 * how it creates the files when they are absent. load_settings handles the colour file first and
 * stops with -1 if that fails, or with -2 if the directory file does. Expected images are
 * assembled byte by byte here, independently of to_bytes, so a change of layout shows. The records
 * are process-wide, so tests that load repeatedly call reset_process_state in between.
 */
#include "settings/setup/settings_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "dos/paths.h"
#include "screen/color_scheme.h"
#include "settings/app_state.h"
#include "settings/dir_settings.h"
#include "support/test_machine.h"
#include "support/unprivileged.h"
#include "testkit/dos_faults.h"

namespace vlm {
namespace {

using test::TempDir;
using test::TestMachine;

// Takes the length from the container, so embedded NUL bytes survive the comparison.
std::string as_string(const auto& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The colour file of a first start: 28 little-endian words.
std::string default_colour_file() {
  const std::vector<int> words = {0,   15,  4,  3,  4,  3,  1,  218, 191, 217, 192, 179, 196, 15,
                                  1,   31,  2,  31, 4,  14, 4,  3,   15,  1,   15,  4,   1,   3};
  std::string out;
  // Low byte first: 218 becomes DA 00, and 28 words make 56 bytes.
  for (int w : words) {
    out += static_cast<char>(w & 0xFF);
    out += static_cast<char>(w >> 8);
  }
  return out;
}

// The directory file of a first start in `home`.
std::string default_dirs_file(const std::string& home) {
  // Six slots of 31 bytes fill the first 186 bytes, at 0, 31, 62, 93, 124 and 155; the other 206
  // stay zero.
  std::string out(392, '\0');
  // The home path must have at most 30 characters, or it would lose its terminator and run into
  // the next slot.
  for (int at : {0, 62, 93}) out.replace(at, home.size(), home);
  out[31] = ' ';
  out[124] = ' ';
  out.replace(155, 9, "FILES.BBS");
  return out;
}

struct LoadTest : ::testing::Test {
  TestMachine tm;
  MemoryPlatform& m = tm.m;
  TempDir dir;
  // Declared after dir, whose path it needs. Tests use the link as home because the path has to
  // fit a 31-byte slot.
  test::ShortAlias alias{dir.path};

  // Loads with `home` as the home path, as the start-up does.
  int load(const std::string& home) {
    home_path = home;
    // Both the application's home path and the DOS layer's home must be set before loading.
    dos::set_home(home);
    return load_settings();
  }
  std::string home() const { return alias.link.string(); }
};

TEST(SettingsImages, DefaultRecordsHaveTheFileLayout) {
  TestMachine tm;
  EXPECT_EQ(as_string(to_bytes(ColorScheme{})), default_colour_file());

  DirSettings d;
  set_slot(d.home_dir, "C:\\BBS");
  set_slot(d.script_dir, "C:\\BBS");
  set_slot(d.log_dir, "C:\\BBS");
  EXPECT_EQ(as_string(to_bytes(d)), default_dirs_file("C:\\BBS"));
}

TEST(SettingsImages, WordsAreSignedLittleEndian) {
  ColorScheme c;
  // The pairs read as 0xFFFF, 0x1234 and 0x8000, which as signed words are -1, 4660 and -32768.
  const std::uint8_t bytes[] = {0xFF, 0xFF, 0x34, 0x12, 0x00, 0x80};
  from_bytes(c, bytes, sizeof bytes);
  EXPECT_EQ(c.menu_fore, -1);
  EXPECT_EQ(c.menu_sel_fore, 0x1234);
  EXPECT_EQ(c.menu_border_fore, -32768);
  EXPECT_EQ(c.menu_back, 3);  // beyond the bytes given: default kept
  ColorBytes image = to_bytes(c);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()), 6),
            std::string(reinterpret_cast<const char*>(bytes), 6));
}

TEST(SettingsImages, SlotRemainsAreKeptAndUnterminatedSlotsAreCut) {
  DirSettings d;
  std::string image = default_dirs_file("X");
  // cdrom_drive: "D:", its terminator, then the rest of an older value.
  image.replace(31, 9, std::string("D:\0OLDCD\0", 9));
  // editor: 31 characters without a terminator.
  image.replace(124, 31, std::string(31, 'E'));
  from_bytes(d, reinterpret_cast<const std::uint8_t*>(image.data()), image.size());

  EXPECT_EQ(slot_text(d.cdrom_drive), "D:");
  EXPECT_EQ(slot_text(d.editor), std::string(30, 'E'));
  EXPECT_EQ(slot_text(d.descr_name), "FILES.BBS");

  std::string expected = image;
  // Byte 154 is the last of the editor slot and the only one changed; the old bytes behind "D:"
  // are written back as they were.
  expected[124 + 30] = '\0';
  EXPECT_EQ(as_string(to_bytes(d)), expected);
}

TEST_F(LoadTest, FirstStartCreatesBothFilesWithTheDefaults) {
  ASSERT_EQ(load(home()), 0);
  EXPECT_EQ(dir.read("vlmcolor.ini"), default_colour_file());
  EXPECT_EQ(dir.read("vlmdirs.ini"), default_dirs_file(home()));
  EXPECT_EQ(colour_ini_path, home() + "/vlmcolor.ini");
  EXPECT_EQ(dirs_ini_path, home() + "/vlmdirs.ini");
  EXPECT_EQ(slot_text(dir_settings.log_dir), home());
  EXPECT_EQ(m.stdout_text, "");
  EXPECT_EQ(m.beeps, 0);
}

TEST_F(LoadTest, HomePathTooLongForASlotGivesDot) {
  // At least 82 characters, too long for a slot, so "." is stored there while the file paths keep
  // the full name.
  std::string deep = home() + "/" + std::string(40, 'd') + "/" + std::string(40, 'e');
  std::filesystem::create_directories(deep);
  ASSERT_EQ(load(deep), 0);
  EXPECT_EQ(colour_ini_path, deep + "/vlmcolor.ini");
  EXPECT_EQ(test::read_file(deep + "/vlmdirs.ini"), default_dirs_file("."));
  EXPECT_EQ(test::read_file(deep + "/vlmcolor.ini").size(), 56u);
}

TEST_F(LoadTest, ExistingFilesReplaceOnlyTheLeadingBytesTheyHold) {
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(1995);
  auto random_bytes = [&](std::size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
  };
  // The sizes lie below, at and above the record sizes of 56 and 392 bytes. The single byte
  // changes only the low half of the first colour word.
  const std::vector<std::string> contents = {
      "",
      "\x07",
      random_bytes(56),
      random_bytes(60),  // the last 4 bytes are ignored
      random_bytes(392),
      random_bytes(5000),
  };
  for (const std::string& content : contents) {
    SCOPED_TRACE("file of " + std::to_string(content.size()) + " bytes");
    // Bytes that a short file does not cover must come from the defaults, not from the previous
    // pass.
    test::reset_process_state();
    dir.write("vlmcolor.ini", content);
    dir.write("vlmdirs.ini", content);
    ASSERT_EQ(load(home()), 0);

    std::string colour = default_colour_file();
    colour.replace(0, std::min<std::size_t>(content.size(), 56), content.substr(0, 56));
    EXPECT_EQ(as_string(to_bytes(color_scheme)), colour);

    std::string dirs = default_dirs_file(home());
    dirs.replace(0, std::min<std::size_t>(content.size(), 392), content.substr(0, 392));
    // A slot filled without a NUL loses its last byte to a terminator. This covers only the six
    // slots; bytes from 186 on are taken as they are.
    for (int slot = 0; slot < 6; ++slot) {
      std::string_view bytes(dirs.data() + slot * 31, 31);
      if (bytes.find('\0') == std::string_view::npos) dirs[slot * 31 + 30] = '\0';
    }
    EXPECT_EQ(as_string(to_bytes(dir_settings)), dirs);

    // The files themselves are left as they were.
    EXPECT_EQ(dir.read("vlmcolor.ini"), content);
    EXPECT_EQ(dir.read("vlmdirs.ini"), content);
  }
}

TEST_F(LoadTest, ColourFileOfTenBytesChangesOnlyTheFirstFiveWords) {
  // The length is given because the words contain zero bytes, which would otherwise end the string
  // after the first byte.
  dir.write("vlmcolor.ini", std::string("\x07\x00\x08\x00\x09\x00\x0A\x00\x0B\x00", 10));
  ASSERT_EQ(load(home()), 0);
  ColorScheme expected;
  expected.menu_fore = 7;
  expected.menu_sel_fore = 8;
  expected.menu_border_fore = 9;
  expected.menu_back = 10;
  expected.menu_sel_back = 11;
  EXPECT_EQ(as_string(to_bytes(color_scheme)), as_string(to_bytes(expected)));
}

struct Refusal {
  const char* name;
  const char* home;       // relative to the temporary directory
  const char* directory;  // a folder made where a settings file belongs
  const char* path;       // the file the message names
  int status;
  bool colour_created;
};

TEST_F(LoadTest, FileThatCannotBeCreatedRefusesWithItsStatus) {
  // In the last case the colour file has already been created when the directory file fails, hence
  // -2 and a colour file that stays.
  const Refusal cases[] = {
      {"home missing", "missing", nullptr, "missing/vlmcolor.ini", -1, false},
      {"folder as colour file", "h1", "h1/vlmcolor.ini", "h1/vlmcolor.ini", -1, false},
      {"folder as directory file", "h2", "h2/vlmdirs.ini", "h2/vlmdirs.ini", -2, true},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    test::reset_process_state();
    m.stdout_text.clear();
    m.beeps = 0;
    std::filesystem::create_directories(dir.path / "h1");
    std::filesystem::create_directories(dir.path / "h2");
    // A folder at the file's own name makes creation fail regardless of the user's rights.
    if (c.directory != nullptr) std::filesystem::create_directories(dir.path / c.directory);
    std::string home_dir = home() + "/" + c.home;

    EXPECT_EQ(load(home_dir), c.status);
    EXPECT_EQ(m.stdout_text,
              "\r\n ERROR could not create file " + home() + "/" + c.path + " \r\n");
    EXPECT_EQ(m.beeps, 1);
    // A folder at that name also counts as existing, so the h1 case expects true although no
    // colour file was created.
    EXPECT_EQ(dir.exists(std::string(c.home) + "/vlmcolor.ini"), c.colour_created || c.directory);
    if (c.colour_created) {
      EXPECT_EQ(dir.read(std::string(c.home) + "/vlmcolor.ini"), default_colour_file());
    }
    // After -1 the directory file has not been attempted.
    EXPECT_FALSE(c.status == -1 && dir.exists(std::string(c.home) + "/vlmdirs.ini"));
  }
}

TEST_F(LoadTest, FailedWriteLeavesNoShortFileBehind) {
  dos::Faults faults;
  // Less than the 56 bytes of a colour record, so the write breaks off partway.
  faults.write_limit = 20;
  dos::inject_faults(faults);
  EXPECT_EQ(load(home()), -1);
  // Cleared before the later load, which must be able to write all its bytes.
  dos::clear_faults();
  EXPECT_EQ(m.stdout_text, "\r\n ERROR could not create file " + home() + "/vlmcolor.ini \r\n");
  EXPECT_FALSE(dir.exists("vlmcolor.ini"));
  EXPECT_FALSE(dir.exists("vlmdirs.ini"));

  // A later start creates the file whole.
  m.stdout_text.clear();
  test::reset_process_state();
  EXPECT_EQ(load(home()), 0);
  EXPECT_EQ(dir.read("vlmcolor.ini"), default_colour_file());
}

// A colour file that is there but cannot be read: it takes the defaults only
// whole, and only where it could be written; otherwise it keeps its bytes
// and the start refuses. Nothing is left beside it.
TEST_F(LoadTest, AnUnreadableFileThatIsNotReplacedWholeKeepsItsBytes) {
  struct Case {
    const char* name;
    mode_t mode;
    dos::Faults faults;
  };
  // Mode 0200 permits writing but not reading, so the first two cases reach the replacement and
  // fail during it. The last needs no injected fault: its permissions refuse both.
  const Case cases[] = {
      {"write-only, a write fails", 0200, {.fail_write_at = 1}},
      {"write-only, the last flush fails", 0200, {.fail_close_at = 1}},
      {"neither readable nor writable", 0000, {}},
  };
  const std::string older = "older colours";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::reset_process_state();
    m.stdout_text.clear();
    dir.write("vlmcolor.ini", older);
    ASSERT_EQ(::chmod((dir.path / "vlmcolor.ini").c_str(), c.mode), 0);
    // File permissions do not bind root, so the load runs as another user; an empty result means
    // that switch was impossible and the test is skipped.
    const std::optional<bool> refused = test::as_unprivileged_user(dir.path, [&] {
      dos::inject_faults(c.faults);
      const int status = load(home());
      dos::clear_faults();
      return status == -1 && m.stdout_text == "\r\n ERROR could not create file " + home() + "/vlmcolor.ini \r\n";
    });
    ::chmod((dir.path / "vlmcolor.ini").c_str(), 0644);
    if (!refused) GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_TRUE(*refused);
    EXPECT_EQ(dir.read("vlmcolor.ini"), older);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) names.push_back(e.path().filename().string());
    // The list also shows that no directory file was created after the colour file was refused.
    EXPECT_EQ(names, std::vector<std::string>{"vlmcolor.ini"});
  }
}

}  // namespace
}  // namespace vlm
