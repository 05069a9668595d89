// Descriptions from archives (--diz) on the command line: a disc made at
// test time under a home of 40 characters, as a folder and as an image.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/disc_forms.h"
#include "support/iso_fixture.h"
#include "support/test_machine.h"
#include "testkit/archive_maker.h"

namespace vlm::test {
namespace {

namespace fs = std::filesystem;

// Paths under the home then have the same length whatever the machine's temporary folder is
// called.
constexpr std::size_t home_length = 40;

// GoogleTest makes a new fixture for each test, so each starts with an empty home and an unchanged
// disc, side by side under tmp. A test names its disc on the command line and then reads what the
// program wrote in the home.
class DizEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = "h";
    // Counts the separator as well. With a temporary path of 20 characters base is 21, the name is
    // "h" and 18 times "o", and 20 + 1 + 19 gives 40.
    const std::size_t base = tmp.path.string().size() + 1;
    // The sizes are unsigned, so a temporary path that is too long would make the subtraction
    // below wrap to a huge count. A failed assertion ends SetUp here, and GoogleTest then skips
    // the test body.
    ASSERT_LT(base + 1, home_length);
    name.append(home_length - base - 1, 'o');
    home = tmp.path / name;
    ASSERT_EQ(home.string().size(), home_length);
    fs::create_directories(home);
    write_disc();
  }

  void put(const std::string& relative, const std::string& bytes) { tmp.write("disc/" + relative, bytes); }

  void write_disc() {
    // The length 999 is deliberately not the size of LISTED.ZIP: the outputs show by it whether a
    // line was copied from the list or given the size found on the disc.
    put("GAMES/FILES.BBS",
        "LISTED.ZIP  999  Listed game from the list\r\n"
        "MISSING.ZIP  10  Not on the disc\r\n");
    put("GAMES/LISTED.ZIP", make_zip({{"FILE_ID.DIZ", "never taken: the list names it"}}));
    put("GAMES/PAC.ZIP", make_zip({{"PAC.EXE", std::string(3000, 'p')},
                                   {"FILE_ID.DIZ", "\x1B[1;33mPac\x1B[0m game\r\n\r\n  by\tSomeone  \r\n"}}));
    put("GAMES/NODIZ.ZIP", make_zip({{"README.TXT", "no description here"}}));
    // Stored, so that the text stands in the archive byte for byte and find can locate it.
    // Changing its first letter after the archive is made leaves the recorded check value as it
    // was.
    std::string bad = make_zip({{"FILE_ID.DIZ", "A damaged one"}}, Packing::store);
    bad[bad.find("A damaged")] = 'X';  // its check value no longer fits
    put("GAMES/BAD.ZIP", bad);
    std::string huge;
    for (int i = 0; huge.size() < 20 * 1024 * 1024; ++i) huge += "Huge word" + std::to_string(i % 10) + "\r\n";
    put("GAMES/HUGE.ZIP", make_zip({{"FILE_ID.DIZ", huge}}));
    // The length 8 is needed because the literal holds zero bytes: without it the string would end
    // before the first of them, after 3 bytes.
    put("GAMES/OLD.ARJ", std::string("\x60\xEA\x29\x00\x1E\x07\x01\x00", 8) + std::string(40, '\0'));
    // Without a list: converted for its archives alone.
    put("UTILS/DISK/DSK.ZIP", make_zip({{"desc.sdi", "Disk tool"}}));
    put("UTILS/DISK/README", "not an archive");
    // Neither a list nor an archive with a description: not listed.
    put("EMPTY/PLAIN.ZIP", make_zip({{"A.TXT", "a"}}));
  }

  CommandRun velmora(const std::vector<std::string>& args) {
    return run_velmora(args, {{"VELMORA", home.string()}}, home);
  }
  std::string in_home(const std::string& relative) const { return read_file(home / relative); }

  TempDir tmp;
  fs::path home;
};

TEST_F(DizEndToEnd, ListsKeepTheirLinesAndUnlistedArchivesGetTheirDiz) {
  const CommandRun r = velmora({"job", "MYCD", "--disc", (tmp.path / "disc").string(), "--diz", "--length-column",
                                "yes"});
  EXPECT_EQ(r.status, 1) << r.err;  // MISSING.ZIP is not on the disc
  EXPECT_EQ(r.sanitizer_reports, "");
  EXPECT_NE(r.err.find("NO DIZ damaged D:\\GAMES\\BAD.ZIP\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("NO DIZ 1 archive without a reader"), std::string::npos) << r.err;

  // The whole file is compared, so EMPTY must have no line at all, and the numbers in the
  // description file names run on without a gap for it.
  EXPECT_EQ(in_home("MYCD.DAT"),
            "MYCD.BBS  AP\r\n"
            "GAMES  1  DIZ\\MYCD\\xxx1.yyy\r\n"
            "UTILS\\DISK  2  DIZ\\MYCD\\xxx2.yyy\r\n");
  // Archive sizes depend on how make_zip packs, so the expected lines take them from the files on
  // the disc.
  const auto size = [&](const std::string& p) { return std::to_string(fs::file_size(tmp.path / "disc" / p)); };
  // The huge description is read to 64 KiB, made one line and cut at a
  // word so the line keeps 97 characters before its line end.
  std::string joined;
  for (int i = 0; joined.size() < 200; ++i) joined += "Huge word" + std::to_string(i % 10) + " ";
  // The name, the size and their spaces come out of the 97 first. With a size of 5 digits they
  // take 15, which leaves 82; the last space at or before index 82 is at 81, so the text is seven
  // whole "Huge wordN " and then "Huge".
  const std::size_t room = 97 - ("HUGE.ZIP " + size("GAMES/HUGE.ZIP") + " ").size();
  const std::string huge_text = joined.substr(0, joined.rfind(' ', room));
  // The list's own lines come first, unchanged, even the one for the missing file; the archives it
  // does not name follow. NODIZ.ZIP, BAD.ZIP and OLD.ARJ gave no description and get no line.
  EXPECT_EQ(in_home("DIZ/MYCD/xxx1.yyy"),
            "LISTED.ZIP  999  Listed game from the list\r\n"
            "MISSING.ZIP  10  Not on the disc\r\n"
            "HUGE.ZIP " + size("GAMES/HUGE.ZIP") + " " + huge_text + "\r\n" +
            "PAC.ZIP " + size("GAMES/PAC.ZIP") + " Pac game by Someone\r\n");
  EXPECT_EQ(in_home("DIZ/MYCD/xxx2.yyy"), "DSK.ZIP " + size("UTILS/DISK/DSK.ZIP") + " Disk tool\r\n");
  // Unlike the description file, the script file leaves out MISSING.ZIP and gives LISTED.ZIP its
  // size on the disc instead of 999.
  EXPECT_EQ(in_home("MYCD.BBS"),
            "(TR_CDDIR)  1  D:\\GAMES\r\n"
            "LISTED.ZIP  " + size("GAMES/LISTED.ZIP") + "  Listed game from the list\r\n"
            "HUGE.ZIP  " + size("GAMES/HUGE.ZIP") + "  " + huge_text + "\r\n" +
            "PAC.ZIP  " + size("GAMES/PAC.ZIP") + "  Pac game by Someone\r\n"
            "(TR_CDDIR)  2  D:\\UTILS\\DISK\r\n"
            "DSK.ZIP  " + size("UTILS/DISK/DSK.ZIP") + "  Disk tool\r\n");

  // A second run starts from a fresh scan: the directory file is in the
  // alternate form once, and the description files are written anew.
  tmp.write(fs::relative(home / "DIZ/MYCD/xxx9.yyy", tmp.path).string(), "left by an earlier run");
  const CommandRun again = velmora({"job", "MYCD", "--disc", (tmp.path / "disc").string(), "--diz", "--length-column",
                                    "yes"});
  EXPECT_EQ(again.status, 1) << again.err;
  EXPECT_EQ(in_home("MYCD.DAT").find("AP  AP"), std::string::npos);
  // 14 is the length of the first line with its line end: 8 + 2 + 2 + 2.
  EXPECT_EQ(in_home("MYCD.DAT").substr(0, 14), "MYCD.BBS  AP\r\n");
  EXPECT_FALSE(fs::exists(home / "DIZ/MYCD/xxx9.yyy"));

  // With no disc in the drive the job fails before its walk: the directory
  // file it keeps still names the description files, and they stay.
  const std::string dat = in_home("MYCD.DAT");
  const std::string first = in_home("DIZ/MYCD/xxx1.yyy");
  const std::string second = in_home("DIZ/MYCD/xxx2.yyy");
  const CommandRun gone = velmora({"job", "MYCD", "--disc", (tmp.path / "no-disc").string(), "--diz",
                                   "--length-column", "yes"});
  EXPECT_EQ(gone.status, 2) << gone.err;
  EXPECT_EQ(in_home("MYCD.DAT"), dat);
  EXPECT_EQ(in_home("DIZ/MYCD/xxx1.yyy"), first);
  EXPECT_EQ(in_home("DIZ/MYCD/xxx2.yyy"), second);
}

TEST_F(DizEndToEnd, TheDiscAsAnImageGivesTheSameScriptFile) {
  const CommandRun folder = velmora({"job", "MYCD", "--disc", (tmp.path / "disc").string(), "--diz", "--length-column",
                                     "yes"});
  EXPECT_EQ(folder.status, 1) << folder.err;
  const std::string from_folder = in_home("MYCD.BBS");
  // Guards the comparison below, which would also hold if both runs had left the archives out.
  ASSERT_NE(from_folder.find("PAC.ZIP"), std::string::npos);

  ASSERT_TRUE(make_iso(tmp.path / "disc", tmp.path / "disc.iso", IsoFlavour::plain));
  // Otherwise the script file of the folder run could stay behind and be compared with itself.
  fs::remove(home / "MYCD.BBS");
  const CommandRun image = velmora({"job", "MYCD", "--disc", (tmp.path / "disc.iso").string(), "--diz", "--length-column",
                                    "yes"});
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_EQ(image.sanitizer_reports, "");
  EXPECT_EQ(in_home("MYCD.BBS"), from_folder);
  EXPECT_NE(image.err.find("NO DIZ damaged D:\\GAMES\\BAD.ZIP\n"), std::string::npos) << image.err;
}

TEST_F(DizEndToEnd, ArchivesLargerThanAnImageReadsWholeAreReadInPlace) {
  // Stored noise, so that each archive is as large as its data: one whose
  // description comes last, far into it, and one whose description comes
  // first, with its central directory far behind.
  std::mt19937_64 random(22);
  std::string noise(18 * 1024 * 1024, '\0');
  // Fills 8 bytes at a time; 18 MiB is a multiple of 8, so no zeros remain at the end. The fixed
  // seed gives the same bytes in each run.
  for (std::size_t i = 0; i + 8 <= noise.size(); i += 8) {
    const std::uint64_t v = random();
    std::memcpy(noise.data() + i, &v, 8);
  }
  tmp.write("big/LARGE/LAST.ZIP",
            make_zip({{"GAME.DAT", noise}, {"FILE_ID.DIZ", "Its description last"}}, Packing::store));
  tmp.write("big/LARGE/FIRST.ZIP",
            make_zip({{"FILE_ID.DIZ", "Its description first"}, {"GAME.DAT", noise}}, Packing::store));
  noise = std::string();
  const fs::path disc = tmp.path / "big";
  const std::vector<std::string> options = {"--diz", "--length-column", "no"};
  // Runs the same job on one form of the disc and returns its script file. The earlier file is
  // removed first, so each form has to produce its own.
  const auto job = [&](const fs::path& where) {
    fs::remove(home / "BIG.BBS");
    std::vector<std::string> args = {"job", "BIG", "--disc", where.string()};
    args.insert(args.end(), options.begin(), options.end());
    const CommandRun r = velmora(args);
    EXPECT_EQ(r.status, 0) << where << r.err;
    EXPECT_EQ(r.sanitizer_reports, "");
    EXPECT_EQ(r.err.find("NO DIZ"), std::string::npos) << where << r.err;
    return in_home("BIG.BBS");
  };
  const std::string from_folder = job(disc);
  EXPECT_NE(from_folder.find("  Its description last\r\n"), std::string::npos) << from_folder;
  // 18 MiB of noise is 18874368 bytes; the other 361 are the description and the archive's own
  // records. A change in how make_zip writes archives changes this number.
  EXPECT_NE(from_folder.find("FIRST.ZIP  18874729  Its description first\r\n"), std::string::npos) << from_folder;

  ASSERT_TRUE(make_iso(disc, tmp.path / "big.iso", IsoFlavour::plain));
  // Each form is removed once the next has been made from it, so the job cannot be reading the
  // earlier one.
  fs::remove_all(disc);
  EXPECT_EQ(job(tmp.path / "big.iso"), from_folder);

  ASSERT_TRUE(write_raw_sectors(tmp.path / "big.iso", tmp.path / "raw.bin", RawMode::mode1));
  fs::remove(tmp.path / "big.iso");
  tmp.write("raw.cue", cue_sheet("raw.bin", RawMode::mode1));
  EXPECT_EQ(job(tmp.path / "raw.cue"), from_folder);
}

TEST_F(DizEndToEnd, TheShelfReportCountsArchivesItCouldNotRead) {
  const CommandRun r = velmora({"shelf", "MYCD=" + (tmp.path / "disc").string(), "--diz", "--length-column", "yes"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.sanitizer_reports, "");
  const std::string report = in_home("SHELF.RPT");
  // A count of 1 here and in the next check also shows that NODIZ.ZIP, which is readable but has
  // no description, is counted under neither heading.
  EXPECT_NE(report.find("  archives damaged, cut short or encrypted: 1\r\n    D:\\GAMES\\BAD.ZIP (damaged)\r\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("  archives with no reader: 1\r\n    D:\\GAMES\\OLD.ARJ (ARJ)\r\n"), std::string::npos)
      << report;
  EXPECT_NE(in_home("MYCD.BBS").find("DSK.ZIP  "), std::string::npos);
}

TEST_F(DizEndToEnd, ADirectoryWhoseLineTheAlternateFieldWouldOverfillIsLeftOut) {
  // 26 components of 8 letters: its plain line fits what the converter
  // reads, not with "  DIZ\\MYCD\\xxx<k>.yyy" after it.
  std::string deep;
  // The last component ends in 'A' + 25, which is Z. The path has 26 * 8 letters and 25
  // separators, 233 characters; "  1" makes 236, and a field such as "  DIZ\MYCD\xxx1.yyy" adds 19
  // more, 255 before the line end.
  for (int i = 0; i < 26; ++i) deep += (i == 0 ? "" : "/") + std::string("DDDDDDD") + static_cast<char>('A' + i);
  put(deep + "/FILES.BBS", "DEEP.ZIP  1  Deep down\r\n");
  put(deep + "/DEEP.ZIP", "deep");
  const std::string disc = (tmp.path / "disc").string();
  // The control run: without --diz the same path is accepted, so the skip below comes from the
  // added field and not from the depth alone.
  const CommandRun plain = velmora({"scan", "MYCD", "--disc", disc});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(in_home("MYCD.DAT").find("DDDDDDDZ  1\r\n"), std::string::npos);

  const CommandRun r = velmora({"job", "MYCD", "--disc", disc, "--diz"});
  EXPECT_EQ(r.status, 1) << r.err;
  // Left out where the first line would overfill, with everything below.
  EXPECT_NE(r.err.find("SKIP path too long DDDDDDDA\\"), std::string::npos) << r.err;
  // The scan above left this directory in MYCD.DAT, so its absence also shows that the job wrote
  // the file anew.
  EXPECT_EQ(in_home("MYCD.DAT").find("DDDDDDDZ"), std::string::npos);
  EXPECT_NE(in_home("MYCD.BBS").find("PAC.ZIP"), std::string::npos);
}

TEST_F(DizEndToEnd, AFolderThatCannotBeMadeFailsTheJobBeforeTheScan) {
  // A plain file of that name keeps the folder from being made. TempDir writes relative to its own
  // path, hence the conversion.
  tmp.write(fs::relative(home / "DIZ", tmp.path).string(), "a file where the folder goes");
  const CommandRun r = velmora({"job", "MYCD", "--disc", (tmp.path / "disc").string(), "--diz"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("could not make folder DIZ (file exists)\n"), std::string::npos) << r.err;
  // Neither file existed before in this new home, so finding one would mean that the job had gone
  // on past the failure.
  EXPECT_FALSE(fs::exists(home / "MYCD.DAT"));
  EXPECT_FALSE(fs::exists(home / "MYCD.BBS"));
}

}  // namespace
}  // namespace vlm::test
