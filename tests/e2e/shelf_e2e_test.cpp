// A shelf of discs on the command line: per disc the very files of
// `velmora job` on that disc alone, the same files whatever the number of
// jobs, the options decided from each disc, a damaged image failing alone,
// and duplicate CD names refused before anything is written.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "e2e/job_program.h"
#include "support/command_run.h"
#include "support/iso_fixture.h"
#include "support/test_machine.h"

namespace vlm::test {
namespace {

namespace fs = std::filesystem;

// Runs the shelf command on small discs built here and compares its summary lines, its report and
// the working files of each disc. write_disc lays out a tree from a pair of description files,
// make_iso turns some trees into images, and velmora runs the program in a home of its own. The
// summary is split by lines and then by fields at its tabs, where an empty last field is dropped,
// so lines that end in empty fields are compared whole. Expected values mostly come from a second
// run: another number of jobs, or a single job on the same disc.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) out.push_back(f);
  return out;
}

// Splits at the line feed, so text with DOS line ends keeps the carriage return on each line.
// Empty text gives no lines, and a last line without a line feed still counts.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A home whose settings put every working file into the home itself.
void write_settings(const TempDir& home) {
  // The fifth slot, the editor, stays empty because the command line hands nothing to an editor in
  // these tests.
  home.write("vlmdirs.ini", slot(".") + slot("D:") + slot(".") + slot(".") + slot("") + slot("FILES.BBS") +
                                std::string(206, '\0'));
}

// The home is both the VELMORA directory and the current directory, so "." in the settings means
// the home either way.
CommandRun velmora(const TempDir& home, const std::vector<std::string>& args) {
  return run_velmora(args, {{"VELMORA", home.path.string()}}, home.path);
}

// Description files of two directories, for each combination of the two
// options (judged in each file by the true lengths of its files), a missing
// file, and a disc whose two directories need different choices.
using TwoFiles = std::pair<std::string, std::string>;
// The first text of a pair goes to FILES and the second to FILES/MORE. The keys also serve as disc
// directory names, and with them the CD names, so their first eight characters must differ.
const std::map<std::string, TwoFiles> description_files = {
    {"length_keep",
     {"GAME.ZIP  12345  Great game\r\nCHESS.ZIP  4,096  Chess\r\nDRAW.ZIP  2K  Drawing\r\n",
      "GONE.ZIP  10  Not here\r\nCARD.ZIP  1,234  Cards\r\nDICE.ZIP  77  Dice\r\nMAZE.ZIP  3K  Maze\r\n"}},
    {"length_strip",
     {"TOOL.ARJ  340K  03-07-95 A tool\r\nEDIT.ZIP  12  1995/03/07 An editor\r\nVIEW.ZIP  1.5K  03-08-95 A viewer\r\n",
      "FIND.ZIP  99  04-01-96 Finder\r\nSORT.ZIP  1,500  04-02-96 Sorter\r\nCOPY.ZIP  5K  04-03-96 Copier\r\n"}},
    {"plain_strip",
     {"TEXT.TXT  12/31/95 Some text\r\nMORE.TXT  01-02-96 More text\r\nLAST.TXT  01-03-96 Last text\r\n",
      "NEWS.TXT  02/01/1996 10:30 News\r\nINFO.TXT  02-02-96 Info\r\nHELP.TXT  02-03-96 Help\r\n"}},
    {"plain_keep",
     {"DOC.TXT  A document, version 2\r\nREAD.ME  Read this first\r\nLIST.TXT  Lists of files\r\n",
      "NOTE.TXT  Notes\r\nTIPS.TXT  Tips for sysops\r\nFAQ.TXT  Questions\r\n"}},
    // One directory with a length column and stamps, one with neither.
    {"mixed",
     {"A.ZIP  100  01-02-95 First\r\nB.ZIP  200  01-02-95 Second\r\nC.ZIP  300  01-02-95 Third\r\n",
      "D.ZIP  01-02-95 is a date too\r\nE.ZIP  Fifth\r\nF.ZIP  Sixth\r\nG.ZIP  Seventh\r\n"}},
};

// The size a line's second token states ("4,096", "3K", "1.5K"); nothing
// for description text.
std::optional<std::size_t> stated_size(const std::string& line) {
  std::stringstream in(line);
  std::string name, token;
  in >> name >> token;
  std::size_t unit = 1;
  // The K is taken off before the digits are read, and it also decides whether a point is allowed:
  // "1.5K" is a size, "1.5" is description text.
  if (!token.empty() && token.back() == 'K') {
    unit = 1024;
    token.pop_back();
  }
  // The digits are gathered as if there were no point, so "1.5K" gives 15 and then 15 * 1024 / 10
  // = 1536. This holds for exactly one digit after the point, as in the lists above.
  std::size_t tenths = 0;
  bool decimal = false;
  for (char c : token) {
    if (c == ',') continue;
    if (c == '.' && unit != 1) {
      decimal = true;
      continue;
    }
    // A date such as 12/31/95 or 01-02-96 stops here at its separator and is not taken for a size;
    // so does a word.
    if (c < '0' || c > '9') return std::nullopt;
    tenths = tenths * 10 + static_cast<std::size_t>(c - '0');
  }
  // Reached with no digits when the line has a name alone or its second token was just K.
  if (token.empty()) return std::nullopt;
  return decimal ? tenths * unit / 10 : tenths * unit;
}

// A disc tree with the two description files in two directories, the files
// they name (but GONE.ZIP) of the lengths they state, and a directory
// without description file.
void write_disc(const TempDir& root, const std::string& tree, const TwoFiles& files_bbs) {
  root.write(tree + "/FILES/FILES.BBS", files_bbs.first);
  root.write(tree + "/FILES/MORE/FILES.BBS", files_bbs.second);
  // This directory must get no header, which is why a disc written here counts two directories and
  // not three.
  root.write(tree + "/EMPTY/README.TXT", "nothing listed here");
  for (const auto& [dir, text] : {std::pair{"/FILES/", files_bbs.first}, std::pair{"/FILES/MORE/", files_bbs.second}}) {
    for (const std::string& line : lines(text)) {
      // The name ends at the first blank; a line without one, such as a rule of equals signs, is
      // taken whole and skipped below.
      const std::string name = line.substr(0, line.find(' '));
      // Named, but not on the disc: a missing file, a banner's words.
      if (name == "GONE.ZIP" || name == "Name" || name.starts_with('=')) continue;
      // Where a list states a length, the file really has it, so the column can be recognised by
      // comparing the two. Otherwise the contents are "data of " and the name, which makes D.ZIP 8
      // + 5 = 13 bytes long.
      const std::optional<std::size_t> size = stated_size(line);
      root.write(tree + dir + name, size ? std::string(*size, 'x') : "data of " + name);
    }
  }
}

const std::vector<std::string> working_files = {".DAT", ".BBS", ".ALL"};

void expect_same_files(const TempDir& a, const TempDir& b, const std::string& cd) {
  for (const std::string& ext : working_files) {
    // A missing file ends the comparison, but the assertion returns from this helper alone; the
    // calling test goes on.
    ASSERT_TRUE(a.exists(cd + ext)) << cd + ext;
    EXPECT_EQ(a.read(cd + ext), b.read(cd + ext)) << cd + ext;
  }
  // Logs carry the date and times of their run, so they are compared masked while the other files
  // must agree byte for byte.
  EXPECT_EQ(mask_log(a.read(cd + ".LOG")), mask_log(b.read(cd + ".LOG"))) << cd + ".LOG";
}

// The framework builds a new fixture for each test, so discs of one test are not seen by the next.
struct ShelfEndToEnd : ::testing::Test {
  TempDir discs;
  fs::path path(const std::string& name) const { return discs.path / name; }
};

TEST_F(ShelfEndToEnd, EachDiscGetsTheFilesOfAJobOnItAloneWhateverTheNumberOfJobs) {
  write_disc(discs, "trees/alpha", description_files.at("length_keep"));
  write_disc(discs, "trees/beta", description_files.at("length_strip"));
  write_disc(discs, "gamma", description_files.at("plain_strip"));
  // Directories no DOS program could open by their names, for the report.
  discs.write("trees/beta/Long_directory_name/FILES.BBS", "X.ZIP  1  never listed\r\n");
  discs.write("gamma/FILES/Long Name/FILES.BBS", "X.ZIP  1  never listed\r\n");
  ASSERT_TRUE(make_iso(path("trees/alpha"), path("alpha.iso"), IsoFlavour::plain));
  ASSERT_TRUE(make_iso(path("trees/beta"), path("beta.iso"), IsoFlavour::rock_joliet));
  // One plain image, one image with Rock Ridge and Joliet names, and one directory used as it is,
  // so the three kinds of source share a run.
  const std::vector<std::string> shelf_discs = {path("alpha.iso").string(), path("beta.iso").string(),
                                                path("gamma").string()};

  std::map<std::string, std::string> stdout_by_jobs;
  // The homes must outlive the loop, as their files are compared afterwards. Holding them by
  // pointer keeps each one in place while the vector grows.
  std::vector<std::unique_ptr<TempDir>> homes;
  for (const std::string jobs : {"1", "4"}) {
    homes.push_back(std::make_unique<TempDir>());
    const TempDir& home = *homes.back();
    write_settings(home);
    std::vector<std::string> args = {"shelf", "-j", jobs};
    args.insert(args.end(), shelf_discs.begin(), shelf_discs.end());
    const CommandRun r = velmora(home, args);
    EXPECT_EQ(r.status, 1) << r.err;  // GONE.ZIP is missing from ALPHA
    EXPECT_EQ(r.sanitizer_reports, "");
    // The summary lines name the script files in each home.
    std::string out = r.out;
    const std::string home_path = home.path.string();
    // The two homes have different paths, which would make equal summaries differ. The search
    // resumes where the replacement was put, so a line with several paths is handled too.
    for (std::size_t at = out.find(home_path); at != std::string::npos; at = out.find(home_path, at)) {
      out.replace(at, home_path.size(), "HOME");
    }
    stdout_by_jobs[jobs] = out;
  }
  EXPECT_EQ(stdout_by_jobs["1"], stdout_by_jobs["4"]);
  for (const std::string cd : {"ALPHA", "BETA", "GAMMA"}) expect_same_files(*homes[0], *homes[1], cd);
  // The reports are compared unmasked although the homes differ, so a home's path or a time of day
  // in the report would fail here.
  EXPECT_EQ(homes[0]->read("SHELF.RPT"), homes[1]->read("SHELF.RPT"));
  const std::string report = homes[1]->read("SHELF.RPT");
  for (const std::string& part :
       {"ALPHA     " + shelf_discs[0] +
            "\r\n  length-column yes (auto: 2 of 2 files)\r\n  date-stamps keep (auto: 2 of 2 files)\r\n"
            "  files listed but missing: 1\r\n    D:\\FILES\\MORE\\GONE.ZIP\r\n",
        "BETA      " + shelf_discs[1] +
            "\r\n  length-column yes (auto: 2 of 2 files)\r\n  date-stamps strip (auto: 2 of 2 files)\r\n"
            "  directory names not 8.3 or device names: 1\r\n    D:\\LONG_DIRECTORY_NAME\r\n",
        "GAMMA     " + shelf_discs[2] +
            "\r\n  length-column no (auto: 2 of 2 files)\r\n  date-stamps strip (auto: 2 of 2 files)\r\n"
            "  directory names not 8.3 or device names: 1\r\n    D:\\FILES\\Long Name\r\n",
        std::string("Total: 3 discs, 0 not converted\r\n  directory names not 8.3 or device names  2\r\n")}) {
    EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
  }

  const std::vector<std::string> summary = lines(stdout_by_jobs["4"]);
  ASSERT_EQ(summary.size(), 3u) << stdout_by_jobs["4"];
  const std::string home = "HOME";
  // The fields are the CD name, directories, files converted, files missing, script file, outcome,
  // the two options and what became of older files. ALPHA lists 3 + 4 = 7 files, of which GONE.ZIP
  // is missing, so it has 6 and 1.
  const std::vector<std::vector<std::string>> expected = {
      {"ALPHA", "2", "6", "1", home + "/ALPHA.BBS", "skipped", "length-column yes (auto: 2 of 2 files)",
       "date-stamps keep (auto: 2 of 2 files)", "new"},
      {"BETA", "2", "6", "0", home + "/BETA.BBS", "ok", "length-column yes (auto: 2 of 2 files)",
       "date-stamps strip (auto: 2 of 2 files)", "new"},
      {"GAMMA", "2", "6", "0", home + "/GAMMA.BBS", "ok", "length-column no (auto: 2 of 2 files)",
       "date-stamps strip (auto: 2 of 2 files)", "new"},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(fields(summary[i]), expected[i]) << summary[i];

  // Each disc alone through `velmora job`, with the options the shelf chose.
  const std::vector<std::vector<std::string>> options = {
      {"--length-column", "yes", "--date-stamps", "keep"},
      {"--length-column", "yes", "--date-stamps", "strip"},
      {"--length-column", "no", "--date-stamps", "strip"},
  };
  const std::vector<std::string> cds = {"ALPHA", "BETA", "GAMMA"};
  for (std::size_t i = 0; i < cds.size(); ++i) {
    TempDir alone;
    write_settings(alone);
    std::vector<std::string> args = {"job", cds[i], "--disc", shelf_discs[i]};
    args.insert(args.end(), options[i].begin(), options[i].end());
    const CommandRun r = velmora(alone, args);
    EXPECT_LE(r.status, 1) << r.err;
    // A single job prints the first six fields and lacks the two options and the note on older
    // files, which are the shelf's own.
    EXPECT_EQ(fields(r.out.substr(0, r.out.find('\n'))).size(), 6u) << r.out;
    expect_same_files(alone, *homes[1], cds[i]);
  }

  // Run again: appended to under --append, and said so; --fresh replaces.
  const TempDir& again = *homes[1];
  // This rerun changes the second home, so it has to come after the comparisons with it above. The
  // option sits at index 1, where --fresh replaces it later.
  std::vector<std::string> args = {"shelf", "--append"};
  args.insert(args.end(), shelf_discs.begin(), shelf_discs.end());
  const std::string script_before = again.read("BETA.BBS");
  CommandRun r = velmora(again, args);
  // BETA's script has two directory headers and six files, hence 8 lines before the run.
  EXPECT_EQ(fields(lines(r.out).at(1)).back(), "appended to 8 lines") << r.out;
  EXPECT_EQ(again.read("BETA.BBS"), script_before + script_before);
  args[1] = "--fresh";
  r = velmora(again, args);
  EXPECT_EQ(fields(lines(r.out).at(1)).back(), "replaced") << r.out;
  EXPECT_EQ(again.read("BETA.BBS"), script_before);
}

TEST_F(ShelfEndToEnd, AutoChoosesRightForEachCombinationAndTheMixedDisc) {
  std::vector<std::string> args = {"shelf"};
  for (const auto& [name, files_bbs] : description_files) {
    write_disc(discs, name, files_bbs);
    args.push_back(path(name).string());
  }
  TempDir home;
  write_settings(home);
  const CommandRun r = velmora(home, args);
  EXPECT_EQ(r.sanitizer_reports, "");
  // A CD name is the directory's name in upper case, cut to eight characters: length_strip becomes
  // LENGTH_S.
  const std::map<std::string, std::pair<std::string, std::string>> chosen = {
      {"LENGTH_K", {"length-column yes (auto: 2 of 2 files)", "date-stamps keep (auto: 2 of 2 files)"}},
      {"LENGTH_S", {"length-column yes (auto: 2 of 2 files)", "date-stamps strip (auto: 2 of 2 files)"}},
      // One file each way: a tie, said as the way a tie goes.
      {"MIXED", {"length-column no (auto: 1 of 2 files)", "date-stamps keep (auto: 1 of 2 files)"}},
      {"PLAIN_KE", {"length-column no (auto: 2 of 2 files)", "date-stamps keep (auto: 2 of 2 files)"}},
      {"PLAIN_ST", {"length-column no (auto: 2 of 2 files)", "date-stamps strip (auto: 2 of 2 files)"}},
  };
  const std::vector<std::string> summary = lines(r.out);
  // Equal counts matter because the loop below checks that each line is an expected one, not that
  // each expected one has come.
  ASSERT_EQ(summary.size(), chosen.size()) << r.out << r.err;
  for (const std::string& line : summary) {
    const std::vector<std::string> f = fields(line);
    ASSERT_EQ(f.size(), 9u) << line;
    ASSERT_TRUE(chosen.count(f[0])) << line;
    EXPECT_EQ(f[6], chosen.at(f[0]).first) << line;
    EXPECT_EQ(f[7], chosen.at(f[0]).second) << line;
  }
  // Each directory of the mixed disc is converted as its own file decided.
  const std::string mixed = home.read("MIXED.BBS");
  // The summary gives one answer for the disc, but each list is read in its own way: A.ZIP loses
  // its length column and stamp, while the date in front of D.ZIP's text stays as description.
  for (const std::string line : {"A.ZIP  100  First\r\n", "C.ZIP  300  Third\r\n", "D.ZIP  13  01-02-95 is a date too\r\n",
                                 "E.ZIP  13  Fifth\r\n"}) {
    EXPECT_NE(mixed.find(line), std::string::npos) << line << mixed;
  }

  // A forced choice is taken as it is.
  TempDir forced;
  write_settings(forced);
  // One option is given with a blank and the other with an equals sign, so both spellings are
  // covered.
  const CommandRun f = velmora(forced, {"shelf", "--length-column", "no", "--date-stamps=keep", path("mixed").string()});
  // A forced option is shown without the count of files in brackets, which is kept for choices the
  // program made itself.
  EXPECT_EQ(fields(lines(f.out).at(0)).at(6), "length-column no") << f.out;
  EXPECT_EQ(fields(lines(f.out).at(0)).at(7), "date-stamps keep") << f.out;

  // One forced, the other still decided, with the forced one: the length
  // column cut first, the stamps after it are found and stripped.
  TempDir half;
  write_settings(half);
  const CommandRun h = velmora(half, {"shelf", "--length-column", "yes", path("length_strip").string()});
  ASSERT_EQ(h.status, 0) << h.err;
  EXPECT_EQ(fields(lines(h.out).at(0)).at(6), "length-column yes") << h.out;
  EXPECT_EQ(fields(lines(h.out).at(0)).at(7), "date-stamps strip (auto: 2 of 2 files)") << h.out;
  // The list has "340K  03-07-95 A tool", so two blanks right before the text show that both the
  // length and the stamp are gone.
  EXPECT_NE(half.read("LENGTH_S.BBS").find("  A tool\r\n"), std::string::npos) << half.read("LENGTH_S.BBS");
}

TEST_F(ShelfEndToEnd, LetterNamesTheDriveInEveryDirectoryHeaderOfEveryDisc) {
  write_disc(discs, "one", description_files.at("mixed"));
  write_disc(discs, "two", description_files.at("length_keep"));
  TempDir home;
  write_settings(home);
  const CommandRun r = velmora(home, {"shelf", "--letter", "e:", path("one").string(), path("two").string()});
  // The second disc lists GONE.ZIP, which it lacks, so status 1 is allowed here.
  ASSERT_LE(r.status, 1) << r.err;
  for (const std::string cd : {"ONE", "TWO"}) {
    int headers = 0;
    for (const std::string& line : lines(home.read(cd + ".BBS"))) {
      if (!line.starts_with("(TR_CDDIR)")) continue;
      ++headers;
      EXPECT_NE(line.find("  E:\\FILES"), std::string::npos) << cd << ": " << line;
    }
    // Without this count an empty script file would pass, as the loop would have had no header to
    // check.
    EXPECT_EQ(headers, 2) << home.read(cd + ".BBS");
  }
}

// A list with a banner and a rule at its head, on an image: the rule names
// no DOS file and the report says so apart from the missing files; the
// options are judged by the entries alone.
TEST_F(ShelfEndToEnd, TheReportCountsLinesThatNameNoFileApartFromMissingFiles) {
  const TwoFiles banner = {
      "Name          Size  Description\r\n=============================\r\n" +
          description_files.at("length_keep").first,
      description_files.at("length_keep").second};
  write_disc(discs, "trees/banner", banner);
  ASSERT_TRUE(make_iso(path("trees/banner"), path("banner.iso"), IsoFlavour::plain));
  TempDir home;
  write_settings(home);
  const CommandRun r = velmora(home, {"shelf", path("banner.iso").string()});
  EXPECT_EQ(r.status, 1) << r.err;
  const std::string report = home.read("SHELF.RPT");
  // Two files are missing, GONE.ZIP and the banner's word Name, which is a valid file name that
  // the disc does not have. The rule of equals signs cannot be one, so it is counted apart and
  // shown shortened.
  for (const std::string part : {"  length-column yes (auto: 2 of 2 files)\r\n",
                                 "  files listed but missing: 2\r\n    D:\\FILES\\Name\r\n",
                                 "  lines whose name is not a file name: 1\r\n    D:\\FILES\\============\r\n"}) {
    EXPECT_NE(report.find(part), std::string::npos) << part << report;
  }
  EXPECT_NE(home.read("BANNER.BBS").find("GAME.ZIP  12345  Great game\r\n"), std::string::npos);
}

TEST_F(ShelfEndToEnd, ADamagedImageFailsAloneAndTheReportSaysWhy) {
  write_disc(discs, "trees/good", description_files.at("plain_keep"));
  write_disc(discs, "trees/bad", description_files.at("plain_keep"));
  ASSERT_TRUE(make_iso(path("trees/good"), path("good.iso"), IsoFlavour::plain));
  ASSERT_TRUE(make_iso(path("trees/bad"), path("bad.iso"), IsoFlavour::plain));
  // The copy has to be made before bad.iso is cut, because half.iso is half of the intact image.
  fs::copy_file(path("bad.iso"), path("half.iso"));
  // Volume descriptors start at sector 16 of 2048 bytes, so 100 bytes past 32768 leave the first
  // one incomplete.
  fs::resize_file(path("bad.iso"), 16 * 2048 + 100);  // cut inside the volume descriptor
  fs::resize_file(path("half.iso"), fs::file_size(path("half.iso")) / 2);
  discs.write("notes.iso", "not an image at all\n");

  TempDir home;
  write_settings(home);
  // The damaged images stand around the good one, and four jobs run at once; the summary must
  // still keep the order given here.
  const CommandRun r = velmora(home, {"shelf", "-j", "4", path("bad.iso").string(), path("good.iso").string(),
                                      path("notes.iso").string(), path("half.iso").string()});
  // A disc that could not be converted gives 2, above the 1 for files that were merely missing.
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.sanitizer_reports, "");
  const std::vector<std::string> summary = lines(r.out);
  ASSERT_EQ(summary.size(), 4u) << r.out;
  EXPECT_EQ(fields(summary[0]).at(0), "BAD");
  EXPECT_EQ(fields(summary[0]).at(5), "failed: image cut short");
  EXPECT_EQ(fields(summary[1]).at(5), "ok");
  EXPECT_EQ(fields(summary[2]).at(5), "failed: not a CD image");
  EXPECT_EQ(fields(summary[3]).at(0), "HALF");
  EXPECT_EQ(fields(summary[3]).at(5), "failed: image cut short");

  // The good disc is what a job on it alone gives.
  TempDir alone;
  write_settings(alone);
  const CommandRun job = velmora(alone, {"job", "GOOD", "--disc", path("good.iso").string(), "--length-column",
                                         "no"});
  EXPECT_EQ(job.status, 0) << job.err;
  expect_same_files(alone, home, "GOOD");
  const std::string report = home.read("SHELF.RPT");
  // The CD name fills ten columns in the report, so the blanks in these strings are part of the
  // expected text.
  for (auto [cd, disc, why] : {std::tuple{"BAD       ", "bad.iso", "image cut short"},
                               std::tuple{"NOTES     ", "notes.iso", "not a CD image"},
                               std::tuple{"HALF      ", "half.iso", "image cut short"}}) {
    EXPECT_NE(report.find(cd + path(disc).string() + "\r\n  not converted: " + why + "\r\n"),
              std::string::npos)
        << report;
  }
  EXPECT_NE(report.find("Total: 4 discs, 3 not converted\r\n"), std::string::npos) << report;
  EXPECT_NE(r.err.find("velmora: BAD: the CD-ROM drive D: (" + path("bad.iso").string() +
                       ") cannot be used: image cut short\n"),
            std::string::npos)
      << r.err;
}

// A mastering tool turned names with a hyphen into primary names with an
// underscore; their Joliet names are as listed. The script file is what DOS
// finds (the files missing); the report and the notes say once which
// primary names they have.
TEST_F(ShelfEndToEnd, NamesOnlyJolietGivesAreNamedOncePerDisc) {
  discs.write("tree/TEXTS/FILES.BBS", "00-INDEX.TXT  The index\r\nREAD-ME.TXT  Read me\r\n");
  discs.write("tree/TEXTS/00-INDEX.TXT", "index");
  discs.write("tree/TEXTS/READ-ME.TXT", "read me");
  // NEW-ONE.ZIP is listed but not written below, so it is missing by any name and must not be
  // counted among the Joliet ones.
  discs.write("tree/GAMES/FILES.BBS", "PAC-MAN.ZIP  A maze\r\nCHESS.ZIP  Chess\r\nNEW-ONE.ZIP  Gone\r\nTWO-4.ZIP  Two\r\n");
  discs.write("tree/GAMES/PAC-MAN.ZIP", "pac");
  discs.write("tree/GAMES/CHESS.ZIP", "chess");
  discs.write("tree/GAMES/TWO-4.ZIP", "two");
  ASSERT_TRUE(make_iso(path("tree"), path("joliet.iso"), IsoFlavour::rock_joliet));
  TempDir home;
  write_settings(home);
  const CommandRun r = velmora(home, {"shelf", path("joliet.iso").string()});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.sanitizer_reports, "");
  // Four files are counted, but three are named before the dots: the two of GAMES, then
  // 00-INDEX.TXT; READ-ME.TXT is left to the count.
  const std::string note =
      "velmora: JOLIET: 4 files listed by names only the disc's Joliet names give, not found by DOS: "
      "D:\\GAMES\\PAC-MAN.ZIP is PAC_MAN.ZIP, D:\\GAMES\\TWO-4.ZIP is TWO_4.ZIP, D:\\TEXTS\\00-INDEX.TXT is 00_INDEX.TXT, "
      "...\n";
  EXPECT_NE(r.err.find(note), std::string::npos) << r.err;
  // A quiet job says it all the same, and nothing else.
  const CommandRun quiet = velmora(home, {"job", "JOLIET", "--disc", path("joliet.iso").string(), "--quiet"});
  EXPECT_EQ(quiet.err, note) << quiet.err;
  const std::string report = home.read("SHELF.RPT");
  EXPECT_NE(report.find("  files listed by names only Joliet gives: 4\r\n"
                        "    D:\\GAMES\\PAC-MAN.ZIP is PAC_MAN.ZIP\r\n"
                        "    D:\\GAMES\\TWO-4.ZIP is TWO_4.ZIP\r\n"
                        "    D:\\TEXTS\\00-INDEX.TXT is 00_INDEX.TXT\r\n\r\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("  files listed by names only Joliet gives  4\r\n"), std::string::npos) << report;
  // The four names from Joliet count as missing too, and NEW-ONE.ZIP makes five.
  EXPECT_NE(report.find("  files listed but missing: 5\r\n"), std::string::npos) << report;
  const std::string script = home.read("JOLIET.BBS");
  EXPECT_NE(script.find("CHESS.ZIP"), std::string::npos) << script;
  // Searching for PAC alone rules out both spellings, the one with the hyphen and the one with the
  // underscore.
  EXPECT_EQ(script.find("PAC"), std::string::npos) << script;
}

TEST_F(ShelfEndToEnd, ADuplicateCdNameIsRefusedWithNothingWritten) {
  // The CD name comes from the last part of the path, so two directories called simtel collide
  // although their parents differ.
  write_disc(discs, "one/simtel", description_files.at("plain_keep"));
  write_disc(discs, "two/simtel", description_files.at("plain_keep"));
  TempDir home;
  // No settings are written first, so the home starts empty and the later check also catches a
  // settings file created before the refusal.
  const CommandRun r = velmora(home, {"shelf", path("one/simtel").string(), path("two/simtel").string()});
  EXPECT_EQ(r.status, 64);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(lines(r.err).at(0), "velmora: the discs '" + path("one/simtel").string() + "' and '" +
                                    path("two/simtel").string() +
                                    "' both have the CD name SIMTEL; give one of them another as NAME=PATH");
  EXPECT_TRUE(fs::is_empty(home.path));

  // A name put before the path with an equals sign replaces the one taken from the directory, and
  // the same two discs then convert.
  const CommandRun named = velmora(home, {"shelf", path("one/simtel").string(), "SIMTEL2=" + path("two/simtel").string()});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_TRUE(home.exists("SIMTEL.BBS"));
  EXPECT_TRUE(home.exists("SIMTEL2.BBS"));
}

// Every file of a home, by name, for "nothing was written".
std::map<std::string, std::string> home_files(const TempDir& home) {
  // The key is the file name and the value its contents, so comparing two of these maps finds
  // added, removed and changed files at once.
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(home.path)) {
    out[entry.path().filename().string()] = read_file(entry.path());
  }
  return out;
}

TEST_F(ShelfEndToEnd, ASecondRunOnDiscsWithLinesIsRefusedUnlessAppendOrFresh) {
  write_disc(discs, "alpha", description_files.at("plain_keep"));
  write_disc(discs, "beta", description_files.at("plain_keep"));
  write_disc(discs, "gamma", description_files.at("plain_keep"));
  TempDir home;
  write_settings(home);
  const std::vector<std::string> first = {"shelf", path("alpha").string(), path("beta").string()};
  ASSERT_EQ(velmora(home, first).status, 0);
  const std::string one_run = home.read("ALPHA.BBS");
  // BETA's list alone still holds lines.
  fs::remove(home.path / "BETA.BBS");
  const auto before = home_files(home);

  // GAMMA is new and stands first, so a check made disc by disc would have written its files
  // before it came to ALPHA.
  const CommandRun refused =
      velmora(home, {"shelf", path("gamma").string(), path("alpha").string(), path("beta").string()});
  EXPECT_EQ(refused.status, 64);
  EXPECT_EQ(refused.out, "");
  // BETA is named although its script was removed, because its list file still holds lines.
  EXPECT_EQ(refused.err,
            "velmora: shelf: the script file or list of ALPHA, BETA already hold lines; --append adds this run "
            "to them, --fresh replaces them\n");
  EXPECT_EQ(home_files(home), before) << "nothing written, GAMMA's files neither";

  const CommandRun appended = velmora(home, {"shelf", "--append", path("alpha").string()});
  EXPECT_EQ(appended.status, 0) << appended.err;
  EXPECT_EQ(home.read("ALPHA.BBS"), one_run + one_run);
  // The number in the summary is the count of lines before this run, here the line feeds of the
  // first script.
  EXPECT_NE(appended.out.find("\tappended to " + std::to_string(std::count(one_run.begin(), one_run.end(), '\n')) +
                              " lines\n"),
            std::string::npos)
      << appended.out;
  const CommandRun fresh = velmora(home, {"shelf", "--fresh", path("alpha").string()});
  EXPECT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_EQ(home.read("ALPHA.BBS"), one_run);

  // Empty files hold no lines: nothing to double.
  fs::resize_file(home.path / "ALPHA.BBS", 0);
  // Both files have to be emptied, since lines in the list alone are enough for a refusal, as BETA
  // showed.
  fs::resize_file(home.path / "ALPHA.ALL", 0);
  EXPECT_EQ(velmora(home, {"shelf", path("alpha").string()}).status, 0);
  EXPECT_EQ(home.read("ALPHA.BBS"), one_run);
}

TEST_F(ShelfEndToEnd, ASettingsFileThatCannotBeCreatedFailsEveryDiscWithItsSummary) {
  write_disc(discs, "one", description_files.at("plain_keep"));
  write_disc(discs, "two", description_files.at("plain_keep"));
  // A folder where the colour settings file belongs: it cannot be created.
  TempDir home;
  fs::create_directory(home.path / "vlmcolor.ini");
  const CommandRun r = velmora(home, {"shelf", path("two").string(), path("one").string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.sanitizer_reports, "");
  // Each line still has nine fields, in the order the discs were given. They are compared as text
  // because splitting would drop the empty last field.
  EXPECT_EQ(r.out, "TWO\t0\t0\t0\t\tfailed\t\t\t\nONE\t0\t0\t0\t\tfailed\t\t\t\n");
  // The whole output is compared, so the message must come once for the run and not once per disc.
  EXPECT_EQ(r.err, "velmora: ERROR could not create file " + home.path.string() + "/vlmcolor.ini (is a directory)\n");
  EXPECT_FALSE(home.exists("ONE.DAT"));
  EXPECT_FALSE(home.exists("TWO.DAT"));
}

TEST_F(ShelfEndToEnd, ASignalReachesTheJobsAndNothingIsAppended) {
  // One directory naming one file over and over: a conversion that takes a while.
  std::string listing;
  for (int i = 0; i < 400000; ++i) listing += "SAME.ZIP  1  entry " + std::to_string(i) + " of a long list\r\n";
  for (const std::string disc : {"big1", "big2"}) {
    discs.write(disc + "/BIG/FILES.BBS", listing);
    discs.write(disc + "/BIG/SAME.ZIP", "x");
  }
  TempDir home;
  write_settings(home);
  home.write("BIG1.BBS", "an older conversion\r\n");
  // With one job, BIG2 has to wait for BIG1, so the signal meets one disc at work and one not yet
  // started.
  CommandProcess p({"shelf", "--append", "-j", "1", path("big1").string(), path("big2").string()},
                   {{"VELMORA", home.path.string()}}, home.path);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto script_size = [&] {
    std::error_code ec;
    // The form with an error code gives no exception if the file is absent at that moment; the
    // size then counts as 0 and the loop goes on.
    const std::uintmax_t size = fs::file_size(home.path / "BIG1.BBS", ec);
    return ec ? 0 : size;
  };
  // The older text has 21 bytes, so 4096 can be reached only when this run has begun to add lines.
  // A signal sent sooner might find nothing to take back.
  while (script_size() < 4096 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The loop also ends after its 20 seconds, so the size is checked again before the signal is
  // sent.
  ASSERT_GE(script_size(), 4096u) << p.err_so_far();
  ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
  const CommandRun r = p.wait();
  // 128 plus 15, the number of SIGTERM, as a shell reports a process ended by that signal.
  EXPECT_EQ(r.status, 143) << r.err;
  EXPECT_EQ(r.sanitizer_reports, "");
  const std::vector<std::string> summary = lines(r.out);
  ASSERT_EQ(summary.size(), 2u) << r.out;
  EXPECT_EQ(fields(summary[0]).at(5), "interrupted");
  EXPECT_EQ(fields(summary[0]).back(), "nothing appended");
  EXPECT_EQ(summary[1], "BIG2\t0\t0\t0\t\tinterrupted\t\t\t");
  // The file had grown past 4096 bytes, so equality with the old text proves that the added lines
  // were taken away again.
  EXPECT_EQ(home.read("BIG1.BBS"), "an older conversion\r\n");
  EXPECT_FALSE(home.exists("BIG2.DAT"));
  const std::string report = home.read("SHELF.RPT");
  EXPECT_NE(report.find("BIG1      " + path("big1").string() + "\r\n  not converted: interrupted\r\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("BIG2      " + path("big2").string() + "\r\n  not converted: not started: the shelf was "
                                                                "stopped\r\n"),
            std::string::npos)
      << report;
}

}  // namespace
}  // namespace vlm::test
