// The command line's arguments: jobs as given, and what is refused.
#include "shell/command/command_line.h"
#include "shell/command/command_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vlm::cli {
namespace {

// Takes the vector by value, so that a test can write its arguments as a braced list.
Arguments parse(std::vector<std::string> args) { return parse_arguments(args); }

TEST(CommandLineArguments, JobsTakeTheirOptionsAnywhereAndUpperCaseNames) {
  // Mixes both ways to give a value, "--letter=e" and "--length-column no", and puts options
  // before, between and after the two names, so a parser that expects a fixed order fails.
  Arguments a = parse({"job", "--disc", "/srv/cd", "mycd", "--letter=e", "--length-column", "no",
                       "--date-stamps=strip", "--on-failed-open", "continue", "--script", "other.bbs",
                       "--quiet", "--continuations", "join", "--descr-name", "descript.ion"});
  // An assertion that stops the test, since the job fields mean nothing after a refusal; the
  // parser's own message is printed with it.
  ASSERT_EQ(a.what, Arguments::What::job) << a.error;
  EXPECT_EQ(a.job.kind, JobKind::job);
  EXPECT_EQ(a.job.cd_name, "MYCD");
  EXPECT_EQ(a.job.script_name, "OTHER.BBS");
  EXPECT_EQ(a.job.disc, "/srv/cd");
  // The bare letter e gets upper case and a colon. The disc folder above keeps its case, because
  // it names a path on the host.
  EXPECT_EQ(a.job.letter, "E:");
  EXPECT_EQ(a.job.length_column, false);
  EXPECT_EQ(a.job.keep_date_stamps, false);
  EXPECT_TRUE(a.job.join_continuations);
  EXPECT_EQ(a.job.descr_name, "DESCRIPT.ION");
  EXPECT_TRUE(a.job.continue_on_failed_open);
  EXPECT_TRUE(a.job.quiet);

  // Without options: both decided per description file, continuations
  // dropped, the settings' description file name.
  Arguments d = parse({"convert", "cd_1"});
  ASSERT_EQ(d.what, Arguments::What::job) << d.error;
  EXPECT_EQ(d.job.cd_name, "CD_1");
  // No script name was given, so it is made from the upper-cased CD name: cd_1 becomes CD_1 and
  // then CD_1.BBS.
  EXPECT_EQ(d.job.script_name, "CD_1.BBS");
  EXPECT_FALSE(d.job.length_column);
  EXPECT_FALSE(d.job.keep_date_stamps);
  EXPECT_FALSE(d.job.join_continuations);
  EXPECT_FALSE(d.job.descr_name);
  Arguments given = parse({"job", "cd", "--length-column=yes", "--date-stamps", "keep", "--continuations=drop"});
  EXPECT_EQ(given.job.length_column, true);
  EXPECT_EQ(given.job.keep_date_stamps, true);
  EXPECT_FALSE(given.job.join_continuations);
  // The later of two equal options wins, and auto takes back an earlier yes instead of leaving it
  // in force.
  Arguments back = parse({"job", "cd", "--length-column=yes", "--length-column=auto"});
  EXPECT_FALSE(back.job.length_column);
  // The scan looks for the description file by the name given too.
  EXPECT_EQ(parse({"scan", "cd", "--descr-name", "00_index.txt"}).job.descr_name, "00_INDEX.TXT");
  EXPECT_FALSE(d.job.continue_on_failed_open);
  EXPECT_FALSE(d.job.disc);
  EXPECT_FALSE(d.job.letter);

  Arguments alt = parse({"alternate", "CD", "d:\\descr"});
  ASSERT_EQ(alt.what, Arguments::What::job) << alt.error;
  EXPECT_EQ(alt.job.alternate_path, "D:\\DESCR");

  // After "--" a word starting with '-' is the CD name.
  Arguments dash = parse({"scan", "--", "-CD"});
  ASSERT_EQ(dash.what, Arguments::What::job) << dash.error;
  EXPECT_EQ(dash.job.cd_name, "-CD");
}

// Values at the edges of what each check takes, and the short forms.
TEST(CommandLineArguments, EdgesOfTheChecksAndShortFormsAreTaken) {
  struct Case {
    std::vector<std::string> args;
    // Null stands for the drive letter, which is an optional and so cannot be named by this
    // pointer type; the loop picks the member to compare by testing for it.
    std::string JobRequest::*field;
    std::string expected;
  };
  // Each row lies just inside a limit: A and Z as letters, one character on each side of the
  // point, then eight and three, and a path of 3 + 27 = 30 characters, where 31 are refused
  // further down. CONFIG.BBS begins like the device name CON but is an ordinary file name.
  const std::vector<Case> cases = {
      {{"scan", "CD", "--letter", "a:"}, nullptr, "A:"},
      {{"scan", "CD", "--letter", "Z"}, nullptr, "Z:"},
      {{"scan", "CD", "--script", "a.b"}, &JobRequest::script_name, "A.B"},
      {{"scan", "CD", "--script", "abcdefgh.abc"}, &JobRequest::script_name, "ABCDEFGH.ABC"},
      {{"scan", "CD", "--script", "CONFIG.BBS"}, &JobRequest::script_name, "CONFIG.BBS"},
      {{"alternate", "CD", "d:\\" + std::string(27, 'p')}, &JobRequest::alternate_path,
       "D:\\" + std::string(27, 'P')},
  };
  for (const Case& c : cases) {
    const Arguments a = parse(c.args);
    ASSERT_EQ(a.what, Arguments::What::job) << c.args.back() << ": " << a.error;
    EXPECT_EQ(c.field == nullptr ? a.job.letter.value_or("") : a.job.*c.field, c.expected);
  }
  for (const std::string command : {"scan", "alternate", "convert", "job"}) {
    std::vector<std::string> args = {command, "CD", "-q"};
    // alternate needs a path as well as a CD name. Inserted at position 2, it gives alternate CD P
    // -q, with the option still last.
    if (command == "alternate") args.insert(args.begin() + 2, "P");
    const Arguments a = parse(args);
    ASSERT_EQ(a.what, Arguments::What::job) << command << ": " << a.error;
    EXPECT_TRUE(a.job.quiet) << command;
  }
  // A shelf has its own part in the result, so its quiet flag is checked there and not in job.
  const Arguments shelf = parse({"shelf", "-q", "/srv/disc"});
  ASSERT_EQ(shelf.what, Arguments::What::shelf) << shelf.error;
  EXPECT_TRUE(shelf.shelf.quiet);
  EXPECT_NE(help_text().find("  --quiet, -q "), std::string::npos) << help_text();
}

TEST(CommandLineArguments, HelpAndVersion) {
  EXPECT_EQ(parse({"-h"}).what, Arguments::What::help);
  EXPECT_EQ(parse({"--help"}).what, Arguments::What::help);
  // Help comes before the check for a CD name, which is missing here.
  EXPECT_EQ(parse({"convert", "--help"}).what, Arguments::What::help);
  EXPECT_EQ(parse({"--version"}).what, Arguments::What::version);
  EXPECT_EQ(parse({"-V"}).what, Arguments::What::version);
  EXPECT_EQ(parse({"-V", "x"}).what, Arguments::What::usage_error);
  EXPECT_NE(version_text().find("velmora "), std::string::npos);
  EXPECT_TRUE(help_text().starts_with(usage_text()));
}

TEST(CommandLineArguments, RefusalsSayWhat) {
  struct Case {
    std::vector<std::string> args;
    std::string error_part;
  };
  // Names are refused for length, form or meaning: nine characters before the point, four after
  // it, no extension, a second point, a blank, a slash, or a device name, which counts in either
  // case and with any of the extensions tried, as in nul.x. The bytes C3 A9 are a letter outside
  // ASCII. Error texts are compared in part, so a row fixes only the words that tell the refusals
  // apart.
  const std::vector<Case> cases = {
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"--frob"}, "unknown option '--frob'"},
      {{"--version", "x"}, "--version takes no further arguments"},
      {{"job"}, "job needs a CD name"},
      {{"alternate", "CD"}, "alternate needs a CD name and a path"},
      {{"scan", "CD", "MORE"}, "unexpected argument 'MORE'"},
      {{"scan", "CD", "--bogus"}, "unknown option '--bogus'"},
      {{"scan", "CD", "--length-column", "no"}, "--length-column is not an option of scan"},
      {{"convert", "CD", "--script", "X.BBS"}, "--script is not an option of convert"},
      {{"alternate", "CD", "P", "--disc", "/x"}, "--disc is not an option of alternate"},
      {{"convert", "CD", "--length-column"}, "--length-column needs a value"},
      {{"convert", "CD", "--length-column", "maybe"}, "--length-column takes yes, no or auto, not 'maybe'"},
      {{"convert", "CD", "--date-stamps=drop"}, "--date-stamps takes keep, strip or auto"},
      {{"convert", "CD", "--continuations", "keep"}, "--continuations takes join or drop, not 'keep'"},
      {{"scan", "CD", "--continuations", "join"}, "--continuations is not an option of scan"},
      {{"alternate", "CD", "P", "--descr-name", "X.BBS"}, "--descr-name is not an option of alternate"},
      {{"convert", "CD", "--descr-name", "DESCRIPTION.TXT"}, "--descr-name takes an 8.3 file name"},
      {{"job", "CD", "--descr-name", "NUL.BBS"}, "--descr-name takes an 8.3 file name that is no device name"},
      {{"scan", "CD", "--descr-name", "A:B"}, "--descr-name takes an 8.3 file name"},
      {{"scan", "CD", "--descr-name", "DIR\\FILES.BBS"}, "--descr-name takes an 8.3 file name"},
      {{"scan", "CD", "--descr-name="}, "--descr-name takes an 8.3 file name"},
      {{"convert", "CD", "--on-failed-open", "retry"}, "--on-failed-open takes continue or abort"},
      {{"convert", "CD", "--quiet=yes"}, "--quiet takes no value"},
      {{"convert", "CD", "--disc="}, "--disc needs a folder"},
      {{"convert", "CD", "--letter", "DD:"}, "--letter takes a drive letter"},
      {{"convert", "CD", "--letter", "1:"}, "--letter takes a drive letter"},
      {{"scan", "CD", "--script", "NOPOINT"}, "the script name must be"},
      {{"scan", "CD", "--script", ".BBS"}, "the script name must be"},
      {{"scan", "CD", "--script", "NINECHARS.B"}, "the script name must be"},
      {{"scan", "CD", "--script", "EIGHTCHR.BBSX"}, "the script name must be"},
      {{"scan", "CD", "--script", "A.B.C"}, "the script name must be an 8.3 file name"},
      {{"scan", "CD", "--script", "MYCD.BBSX"}, "the script name must be an 8.3 file name"},
      {{"scan", "CD", "--script", "MYCD."}, "the script name must be an 8.3 file name"},
      {{"job", "CD", "--script", "CON.BBS"}, "no device name"},
      {{"job", "CD", "--script", "nul.x"}, "no device name"},
      {{"job", "CD", "--script", "LPT1.BBS"}, "no device name"},
      {{"job", "CD", "--script", "MY CD.BBS"}, "the script name must be an 8.3 file name"},
      {{"job", "CD", "--script", "A/B.BBS"}, "the script name must be an 8.3 file name"},
      {{"convert", "CD", "-qx"}, "-q takes no value"},
      {{"scan", ""}, "the CD name must be"},
      {{"scan", "NINECHARS"}, "the CD name must be"},
      {{"scan", "MY.CD"}, "the CD name must be"},
      {{"scan", "MY CD"}, "the CD name must be"},
      {{"scan", "A/B"}, "the CD name must be"},
      {{"scan", "CON"}, "the CD name must be"},
      {{"scan", "caf\xC3\xA9"}, "the CD name must be"},
      {{"alternate", "CD", std::string(31, 'P')}, "the alternate path must be"},
  };
  for (const Case& c : cases) {
    const Arguments a = parse(c.args);
    EXPECT_EQ(a.what, Arguments::What::usage_error) << c.args.front() << " " << c.error_part;
    EXPECT_NE(a.error.find(c.error_part), std::string::npos) << "got: " << a.error;
    // A refusal is meant to fit on one line, whatever argument it quotes.
    EXPECT_EQ(a.error.find('\n'), std::string::npos) << a.error;
  }
}

// Whatever the rows hold, each option is taken by exactly its commands, and
// the usage and the help show it; the usage stays within 79 columns.
TEST(CommandTable, RowsGiveTheChecksTheUsageAndTheHelp) {
  const std::string usage(usage_text());
  const std::string help = help_text();
  for (const CommandRow& command : command_rows()) {
    for (const OptionRow& option : option_rows()) {
      std::vector<std::string> args = {std::string(command.name)};
      // The x is often no valid value and the operands are missing, so most of these calls are
      // refused anyway. Only the two wordings tested next tell that the option itself is foreign
      // to the command; other errors count as the option being known.
      args.push_back(std::string(option.name) + (option.value.empty() ? "" : "=x"));
      const Arguments a = parse(args);
      const bool refused_as_foreign = a.what == Arguments::What::usage_error &&
                                      (a.error.find("unknown option") != std::string::npos ||
                                       a.error.find("not an option of") != std::string::npos);
      // Rows are matched by name and not by position, so an option listed in several rows belongs
      // to a command as soon as one of them has the command's bit.
      bool of_command = false;
      for (const OptionRow& same : option_rows()) {
        if (same.name == option.name && (same.commands & command.bit) != 0) of_command = true;
      }
      EXPECT_EQ(refused_as_foreign, !of_command) << command.name << " " << option.name << ": " << a.error;
    }
    EXPECT_NE(usage.find("velmora " + std::string(command.name) + " " + std::string(command.operands)),
              std::string::npos)
        << command.name;
    EXPECT_NE(help.find("  " + std::string(command.name) + " "), std::string::npos) << command.name;
  }
  for (const OptionRow& option : option_rows()) {
    // Left without its closing bracket, so the same text serves twice: with "]" added for the
    // usage, and without its first character for the help.
    std::string word = "[" + std::string(option.name) + (option.value.empty() ? "" : " " + std::string(option.value));
    EXPECT_NE(usage.find(word + "]"), std::string::npos) << word;
    // A row without a help text is looked for in the usage only, which leaves room for rows that
    // the help does not describe.
    if (!option.help.empty()) {
      EXPECT_NE(help.find("  " + word.substr(1)), std::string::npos) << word;
    }
  }
  // Both fit a terminal of 80 columns without wrapping.
  for (const std::string* text : {&usage, &help}) {
    std::istringstream lines(*text);
    // Fewer than 80 characters, so 79 is the longest line that passes.
    for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 80U) << line;
  }
}


// The man page says of each option which commands take it, "(scan, job)"
// on the line after its tag: the same commands as the table.
TEST(CommandTable, TheManPageNamesTheCommandsOfEachOption) {
  std::map<std::string, std::set<std::string>> of_option;
  for (const OptionRow& option : option_rows()) {
    for (const CommandRow& command : command_rows()) {
      // Collecting into a set merges rows that share an option name, so the page is compared with
      // the sum of their commands.
      if ((option.commands & command.bit) != 0) of_option[std::string(option.name)].insert(std::string(command.name));
    }
  }
  // The source directory comes in as a macro, so the test finds the page from any working
  // directory.
  std::ifstream page(std::string(VELMORA_SOURCE_DIR) + "/doc/velmora.1");
  ASSERT_TRUE(page) << "doc/velmora.1";
  std::vector<std::string> lines;
  for (std::string line; std::getline(page, line);) lines.push_back(line);
  int checked = 0;
  // Written as i + 2 < size, since size - 2 would wrap round to a huge number for a page of fewer
  // than two lines.
  for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
    if (lines[i] != ".TP" || !lines[i + 2].starts_with("(")) continue;
    // The tag names the option with its dashes escaped: ".BI \-\-letter ...".
    std::string tag = lines[i + 1];
    // Removes the backslash and keeps the dash, so "\-\-letter" becomes "--letter" after two
    // rounds. Each round shortens the tag, so the loop ends.
    for (std::size_t at; (at = tag.find("\\-")) != std::string::npos;) tag.erase(at, 1);
    std::istringstream words(tag);
    std::string macro, name;
    words >> macro >> name;
    const auto row = of_option.find(name);
    // Other tagged entries of the page may also have a line with a bracket; those whose name is
    // not in the table are passed over.
    if (row == of_option.end()) continue;
    std::set<std::string> named;
    // Keeps what stands between the brackets: in "(scan, job)" the closing one is at index 10, so
    // 9 characters from index 1 give "scan, job". Splitting at the comma leaves a blank before
    // job, which the loop strips.
    std::istringstream listed(lines[i + 2].substr(1, lines[i + 2].find(')') - 1));
    for (std::string command; std::getline(listed, command, ',');) {
      named.insert(command.substr(command.find_first_not_of(' ')));
    }
    EXPECT_EQ(named, row->second) << name;
    ++checked;
  }
  // Without this, a change in the page's layout that matches no entry would let the test pass with
  // nothing compared.
  EXPECT_GT(checked, 5) << "the options' entries were not found";
}

}  // namespace
}  // namespace vlm::cli
