#include <string>
#include <vector>

#include "convert/screens/converter_screen.h"
#include "screen/frames.h"
#include "screen/menus.h"
#include "screen/primitives.h"
#include "support/working_screen_fixture.h"

namespace vlm::test {
namespace {

struct ConverterTest : WorkingScreenTest {
  void run() { converter_screen(cd_name); }
  void run_until_idle() { EXPECT_THROW(run(), KeyScriptExhausted) << m.dump(); }
  // A one-directory disc whose description line shows what both options do.
  void sample_job() const {
    home.write("MYCD.DAT", "MYCD.BBS\r\nGAMES  1\r\n");
    home.write("drives/D/GAMES/FILES.BBS", "GAME.ZIP  12345  12-31-95  Great game\r\n");
    home.write("drives/D/GAMES/GAME.ZIP", "1234567");
  }
  std::string script() const { return home.read("MYCD.BBS"); }
};

constexpr const char* dir_header = "(TR_CDDIR)  1  D:\\GAMES\r\n";

TEST_F(ConverterTest, ScreenLayout) {
  cd_name = "MYCD";
  run_until_idle();

  EXPECT_EQ(ch_at(1, 1), 218);
  EXPECT_EQ(ch_at(22, 78), 217);
  EXPECT_EQ(at(1, 28, 19), " C O N V E R T E R ") << m.dump();
  const std::vector<std::string> labels = {
      " ",
      "Name of the CD - ROM : ",
      "       Script - File : ",
      "         Date Stamps : ",
      "          Filelength : ",
      "           Directory : ",
      " ",
  };
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const int row = static_cast<int>(i) + 2;
    EXPECT_EQ(at(row, 3, static_cast<int>(labels[i].size())), labels[i]) << "row " << row;
    EXPECT_EQ(attr_at(row, 3), window_attr) << "row " << row;
  }
  EXPECT_EQ(at(3, 26, 8), "MYCD    ");
  EXPECT_EQ(at(5, 26, 12), "Function OFF");
  EXPECT_EQ(at(6, 26, 9), "Exist    ");
  // The inner frame, with the heading of the panel inside it.
  EXPECT_EQ(ch_at(9, 2), 218);
  EXPECT_EQ(ch_at(9, 3), 196);
  EXPECT_EQ(ch_at(20, 77), 217);
  EXPECT_EQ(at(10, 3, 34), " Filename     Size     Description");
  EXPECT_EQ(at(21, 3, 10), "Message : ");
  // The menu at (2, 55), on its first entry.
  EXPECT_EQ(ch_at(2, 55), 218);
  EXPECT_EQ(ch_at(8, 74), 217);
  EXPECT_EQ(at(3, 56, 18), " Start Conversion ");
  EXPECT_EQ(attr_at(3, 57), field_attr);
  EXPECT_EQ(at(7, 57, 4), "Quit");
}

TEST_F(ConverterTest, UndefinedCdIsAskedForAtOnceAndEscLeavesItUndefined) {
  run_until_idle();
  EXPECT_EQ(attr_at(3, 26), field_attr);
  EXPECT_EQ(attr_at(3, 33), field_attr);
  EXPECT_NE(ch_at(2, 55), 218) << "the menu is not open yet";

  m.push_key(keys::esc);
  run_until_idle();
  EXPECT_EQ(cd_name, " ");
  EXPECT_EQ(at(3, 26, 8), std::string(8, ' '));
  EXPECT_EQ(attr_at(3, 26), window_attr);
  EXPECT_EQ(ch_at(2, 55), 218) << "the menu opened after the field";
}

TEST_F(ConverterTest, ChangeCdRom) {
  struct Case {
    std::string typed;
    std::string name;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"\x1b", "MYCD", "        "},    // keeps the name, field left blank
      {"new\r", "NEW", "NEW     "},     // capitals
      {"abcdefgh", "ABCDEFGH", "ABCDEFGH"},  // full field closes by itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    cd_name = "MYCD";
    m.push_keys({keys::down, keys::enter});
    m.type(c.typed);
    run_until_idle();
    EXPECT_EQ(cd_name, c.name);
    EXPECT_EQ(at(3, 26, 8), c.shown);
    EXPECT_EQ(attr_at(3, 26), window_attr);
  }
}

TEST_F(ConverterTest, OptionMenusOpenOverTheirFieldsAndEscKeepsTheOption) {
  cd_name = "MYCD";
  Menu menu;
  pick(menu, 2);
  run_until_idle();
  // Date-stamp menu: frame from row 4, entries on rows 5 and 6.
  EXPECT_EQ(ch_at(4, 26), 218);
  EXPECT_EQ(at(5, 27, 14), " Function OFF ");
  EXPECT_EQ(at(6, 27, 14), " Exclude      ");
  EXPECT_EQ(attr_at(5, 28), field_attr);

  menu = Menu{};
  pick(menu, 3);
  m.push_key(keys::esc);
  pick(menu, 3);
  run_until_idle();
  EXPECT_EQ(ch_at(5, 26), 218);
  EXPECT_EQ(at(6, 27, 11), " Not Exist ");
  EXPECT_EQ(at(7, 27, 11), " Exist     ");

  // Esc, Left and Right close an option menu without a choice.
  menu = Menu{};
  pick(menu, 2);
  m.push_key(keys::esc);
  pick(menu, 3);
  m.push_key(keys::left);
  pick(menu, 2);
  m.push_key(keys::right);
  run_until_idle();
  EXPECT_EQ(at(5, 26, 12), "Function OFF");
  EXPECT_EQ(at(6, 26, 9), "Exist    ");

  // An option menu keeps its own selection: after choosing "Exclude     "
  // the converter menu opens on "Date Stamps" again.
  menu = Menu{};
  pick(menu, 2);
  m.push_keys({keys::down, keys::enter});
  run_until_idle();
  EXPECT_EQ(at(5, 26, 12), "Exclude     ");
  EXPECT_EQ(menu_selection, 2);
  EXPECT_EQ(menu_selection2, 1);
  EXPECT_EQ(attr_at(5, 57), field_attr) << m.dump();
  EXPECT_NE(attr_at(4, 57), field_attr);
}

TEST_F(ConverterTest, OptionsReachTheRunAndResetOnEveryOpening) {
  struct Case {
    std::string name;
    std::vector<std::pair<int, int>> choices;  // (menu entry, option index)
    std::string date_shown;
    std::string length_shown;
    std::string entry;
  };
  const std::vector<Case> cases = {
      {"exclude date stamps", {{2, 1}}, "Exclude     ", "Exist    ", "GAME.ZIP  7  Great game\r\n"},
      {"no length column", {{3, 0}}, "Function OFF", "Not Exist",
       "GAME.ZIP  7  12345  12-31-95  Great game\r\n"},
      // Each visit starts from the defaults, whatever the visit before chose.
      {"defaults", {}, "Function OFF", "Exist    ", "GAME.ZIP  7  12-31-95  Great game\r\n"},
      {"chosen twice, the last counts", {{2, 1}, {2, 0}, {3, 0}, {3, 1}}, "Function OFF",
       "Exist    ", "GAME.ZIP  7  12-31-95  Great game\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sample_job();
    std::filesystem::remove(home.path / "MYCD.BBS");
    cd_name = "MYCD";
    Menu menu;
    for (auto [entry, option] : c.choices) {
      pick(menu, entry);
      for (int i = 0; i < option; ++i) m.push_key(keys::down);
      m.push_key(keys::enter);
    }
    pick(menu, 0);
    run_until_idle();
    EXPECT_EQ(at(5, 26, 12), c.date_shown);
    EXPECT_EQ(at(6, 26, 9), c.length_shown);
    EXPECT_EQ(script(), std::string(dir_header) + c.entry);
    EXPECT_EQ(at(21, 13, 32), " Conversion successful finished ");
    // After a finished run the menu opens on "Start Conversion" again.
    EXPECT_EQ(attr_at(3, 57), field_attr);
    EXPECT_EQ(menu_selection, 0);
  }
}

// The run's Continue/Abort prompt shares the converter menu's selection: it
// opens on the entry just chosen, and where it was left is where the
// converter menu opens next.
TEST_F(ConverterTest, PromptAndConverterMenuShareTheirSelection) {
  struct Case {
    std::string name;
    std::vector<Key> at_prompt;
    int highlighted;  // converter entry highlighted after the run
  };
  const std::vector<Case> cases = {
      {"Continue", {keys::enter}, 0},
      {"left with Esc on Abort", {keys::down, keys::esc}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sample_job();
    cd_name = "MYCD";
    set_slot(dir_settings.log_dir, "NOWHERE");  // the log cannot be created
    m.push_key(keys::enter);                    // Start Conversion
    m.push_keys(c.at_prompt);
    run_until_idle();
    // Enter went on with the run: the prompt had opened on "Continue".
    EXPECT_EQ(m.keys_left(), 0u);
    EXPECT_EQ(at(21, 13, 32), " Conversion successful finished ") << m.dump();
    EXPECT_EQ(script(), std::string(dir_header) + "GAME.ZIP  7  12-31-95  Great game\r\n");
    for (int entry = 0; entry < 5; ++entry) {
      EXPECT_EQ(attr_at(3 + entry, 57) == field_attr, entry == c.highlighted) << "entry " << entry;
    }
    std::filesystem::remove(home.path / "MYCD.BBS");
    std::filesystem::remove(home.path / "MYCD.ALL");
  }
}

TEST_F(ConverterTest, AbortedRunReturnsAtOnce) {
  sample_job();
  cd_name = "MYCD";
  set_slot(dir_settings.log_dir, "NOWHERE");
  m.push_key(keys::enter);                    // Start Conversion
  m.push_keys({keys::down, keys::enter});     // Abort at the prompt
  run();
  EXPECT_EQ(m.keys_left(), 0u);
  EXPECT_FALSE(home.exists("MYCD.BBS"));
  // Not left through Quit: the converter's window is still set.
  EXPECT_EQ(screen.win_top, 2);
  EXPECT_EQ(screen.win_left, 1);
}

TEST_F(ConverterTest, MenuStaysOnEscLeftRightAndQuitLeaves) {
  cd_name = "MYCD";
  m.push_keys({keys::esc, keys::left, keys::right});
  Menu menu;
  pick(menu, 4);
  run();
  EXPECT_EQ(m.keys_left(), 0u);
  EXPECT_EQ(screen.win_top, 0);
  EXPECT_EQ(screen.win_right, 79);
  EXPECT_EQ(m.text(1, 12, 56), std::string(program_title));
  EXPECT_EQ(m.text(3, 2, 78), std::string(78, ' '));
}

}  // namespace
}  // namespace vlm::test
