/*
 * Builds small archives in memory, hands their bytes to `read_diz` as an open file and compares
 * the kind, outcome and text that come back. Most checks run over one table of formats, so a rule
 * about which description wins or when a limit stops the search is held to be the same for each
 * reader. The later tests damage, cut or encrypt archives, or tighten the limits, and expect a
 * distinct outcome instead of partial text.
 */
#include "diz/archive_diz.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "support/test_machine.h"
#include "testkit/archive_maker.h"

namespace vlm::diz {
namespace {

using test::Member;

// `make` hides the packer behind one signature, and `kind` is what the reader must recognise from
// the bytes alone.
struct Format {
  const char* name;
  std::function<std::string(const std::vector<Member>&)> make;
  ArchiveKind kind;
};

// ZIP is listed twice because packed and stored members are read differently. The lambdas fix the
// packing argument, so both fit the one-argument signature.
const Format formats[] = {
    {"zip", [](const auto& m) { return test::make_zip(m); }, ArchiveKind::zip},
    {"zip stored", [](const auto& m) { return test::make_zip(m, test::Packing::store); }, ArchiveKind::zip},
    {"7z", [](const auto& m) { return test::make_7z(m); }, ArchiveKind::seven_zip},
    {"lha", [](const auto& m) { return test::make_lha(m); }, ArchiveKind::lha},
    {"cab", [](const auto& m) { return test::make_cab(m); }, ArchiveKind::cab},
    {"rar", [](const auto& m) { return test::make_rar(m); }, ArchiveKind::rar},
};

class ArchiveDiz : public ::testing::Test {
 protected:
  // Uses EXPECT because a gtest ASSERT can't be used in a function that returns a value. Leaving
  // out `limits` tests the defaults.
  DizRead read(const std::string& bytes, const DizLimits& limits = {}) {
    dos::File f = dos::detail::open_bytes(bytes);
    EXPECT_TRUE(f.is_open());
    return read_diz(f, limits);
  }
  test::TestMachine machine;
};

TEST_F(ArchiveDiz, EveryFormatGivesItsFirstTopLevelDescription) {
  struct Case {
    const char* what;
    std::vector<Member> members;
    DizOutcome outcome;
    std::string text;
  };
  // Holds line ends and bytes above 0x7F, so the comparison fails if the reader converts either of
  // them.
  const std::string diz = "Super Game\r\n\xB0\xB1 by Someone\r\n";
  // The name decides before the position does: a DIZ beats an SDI that stands earlier, and only
  // between two DIZ files does the first win. An empty DIZ still counts as found, which keeps it
  // apart from an archive that has none.
  const Case cases[] = {
      {"diz among others", {{"GAME.EXE", std::string(3000, 'x')}, {"FILE_ID.DIZ", diz}, {"README", "r"}},
       DizOutcome::found, diz},
      {"any case", {{"file_id.Diz", "lower"}}, DizOutcome::found, "lower"},
      {"sdi alone", {{"DESC.SDI", "from sdi"}, {"GAME.EXE", "x"}}, DizOutcome::found, "from sdi"},
      {"diz wins over an earlier sdi", {{"DESC.SDI", "sdi"}, {"FILE_ID.DIZ", "diz"}}, DizOutcome::found, "diz"},
      {"first diz of two", {{"FILE_ID.DIZ", "first"}, {"FILE_ID.DIZ", "second"}}, DizOutcome::found, "first"},
      {"below the top level", {{"DOCS/FILE_ID.DIZ", "deep"}, {"GAME.EXE", "x"}}, DizOutcome::none, ""},
      {"no description", {{"GAME.EXE", "x"}, {"README.TXT", "y"}}, DizOutcome::none, ""},
      {"empty diz", {{"FILE_ID.DIZ", ""}}, DizOutcome::found, ""},
  };
  for (const Format& format : formats) {
    for (const Case& c : cases) {
      const DizRead r = read(format.make(c.members));
      EXPECT_EQ(r.kind, format.kind) << format.name << ": " << c.what;
      EXPECT_EQ(r.outcome, c.outcome) << format.name << ": " << c.what;
      EXPECT_EQ(r.text, c.text) << format.name << ": " << c.what;
    }
  }
}

TEST_F(ArchiveDiz, FilesWithoutAReaderAreToldButNotRead) {
  EXPECT_EQ(read("Just text, no archive\r\n").kind, ArchiveKind::none);
  EXPECT_EQ(read("").outcome, DizOutcome::none);
  const DizRead arj = read(std::string("\x60\xEA\x29\x00\x1E\x07\x01\x00FILE_ID.DIZ", 19));
  // The kind is reported even though no reader exists, so a caller can tell a known format from
  // plain text when both give `none`.
  EXPECT_EQ(arj.kind, ArchiveKind::arj);
  EXPECT_EQ(arj.outcome, DizOutcome::none);
}

// Bytes no packer can shrink, so a cut in them is a cut in the archive.
std::string noise(std::size_t n) {
  std::string out(n, '\0');
  // The fixed seed gives the same bytes on each run, and the unsigned arithmetic wraps at 32 bits
  // by definition.
  std::uint32_t x = 12345;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    // Takes the top byte, because the low bits of such a generator repeat after short periods and
    // could be packed.
    c = static_cast<char>(x >> 24);
  }
  return out;
}

TEST_F(ArchiveDiz, DamagedTruncatedAndEncryptedArchivesGiveNoText) {
  const std::vector<Member> members = {{"GAME.EXE", noise(5000)}, {"FILE_ID.DIZ", "A game"}};
  EXPECT_EQ(read(test::make_zip(members, test::Packing::deflate, "secret")).outcome, DizOutcome::encrypted);

  // Damage each format's checks catch: a stored description whose check
  // value no longer fits, a header whose own check fails, packed data
  // changed, a folder packed by no known method.
  struct Damage {
    const char* what;
    std::string bytes;
  };
  std::vector<Damage> damaged;
  // XOR with a nonzero value is sure to change the byte and keeps the length. `at` must lie inside
  // the string, so the texts searched for below have to be present in plain form.
  auto changed = [](std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    return bytes;
  };
  // Stored, because deflated data need not contain "A game" as readable bytes to aim at.
  const std::string zip = test::make_zip(members, test::Packing::store);
  damaged.push_back({"zip data", changed(zip, zip.find("A game"))});
  const std::string lha = test::make_lha(members);
  damaged.push_back({"lha data", changed(lha, lha.find("A game"))});
  const std::string rar = test::make_rar(members);
  damaged.push_back({"rar header", changed(rar, rar.find("FILE_ID.DIZ"))});
  const std::string seven = test::make_7z(members);
  // A 7z archive keeps its header at the end, so ten bytes before the end falls within it.
  damaged.push_back({"7z header", changed(seven, seven.size() - 10)});
  std::string cab = test::make_cab(members);
  // The folder record follows the 36-byte cabinet header, and the method comes after a 4-byte
  // offset and a 2-byte count: 36 + 4 + 2 = 42.
  cab[42] = cab[43] = '\x7F';  // the folder's packing method
  damaged.push_back({"cab method", cab});
  for (const Damage& d : damaged) {
    const DizRead r = read(d.bytes);
    EXPECT_EQ(r.outcome, DizOutcome::damaged) << d.what << ": " << outcome_name(r.outcome);
    EXPECT_TRUE(r.text.empty()) << d.what;
  }

  // Cut in the middle of the first member.
  for (const Format& format : formats) {
    // The first member's 5000 bytes can't shrink, so 2500 falls inside it in each format. Either
    // outcome will do, since formats with their directory at the end notice the loss differently
    // from those walked from the front.
    const DizRead r = read(format.make(members).substr(0, 2500));
    EXPECT_TRUE(r.outcome == DizOutcome::truncated || r.outcome == DizOutcome::damaged)
        << format.name << ": " << outcome_name(r.outcome);
    EXPECT_TRUE(r.text.empty()) << format.name;
  }
  // A header walk that runs off the end is told as cut short.
  EXPECT_EQ(read(lha.substr(0, lha.size() - 4)).outcome, DizOutcome::truncated);

  // A failing read must be told apart from bad contents, so it has an outcome of its own.
  dos::File unreadable = dos::detail::open_unreadable();
  EXPECT_EQ(read_diz(unreadable).outcome, DizOutcome::unreadable);
}

TEST_F(ArchiveDiz, AHugeDescriptionIsReadToItsLimitOnly) {
  const std::string huge(20 * 1024 * 1024, 'D');
  const auto start = std::chrono::steady_clock::now();
  // The clock is already running while the archive is made, so the five seconds cover packing as
  // well as reading.
  const DizRead r = read(test::make_zip({{"FILE_ID.DIZ", huge}}));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.outcome, DizOutcome::found);
  // An overlong description is cut to 64 KiB and still counts as found; it is not refused as out
  // of reach.
  EXPECT_EQ(r.text, std::string(64 * 1024, 'D'));
  EXPECT_LT(took, std::chrono::seconds(5));
}

TEST_F(ArchiveDiz, LimitsStopWalksAndReads) {
  std::vector<Member> many;
  // The description is member 301, beyond the limit of 100 but within the default one, so the same
  // bytes give both answers.
  for (int i = 0; i < 300; ++i) many.push_back({"F" + std::to_string(i) + ".TXT", "x"});
  many.push_back({"FILE_ID.DIZ", "last"});
  DizLimits few_members;
  few_members.members = 100;
  for (const Format& format : formats) {
    const std::string bytes = format.make(many);
    EXPECT_EQ(read(bytes).text, "last") << format.name;
    EXPECT_EQ(read(bytes, few_members).outcome, DizOutcome::out_of_reach) << format.name;
  }
  DizLimits few_bytes;
  // 301 local headers of at least 30 bytes each already take more than 9000 bytes, far past this
  // limit.
  few_bytes.archive_bytes = 1000;
  EXPECT_EQ(read(test::make_zip(many), few_bytes).outcome, DizOutcome::out_of_reach);

  // A description behind members that would have to be unpacked first.
  const std::vector<Member> behind = {{"BIG.DAT", std::string(200000, 'b')}, {"FILE_ID.DIZ", "behind"}};
  DizLimits little_unpacking;
  little_unpacking.unpacked_before = 100000;
  EXPECT_EQ(read(test::make_7z(behind)).text, "behind");
  // The two members share one packed stream, so 200000 bytes would have to be unpacked first,
  // twice what is allowed.
  EXPECT_EQ(read(test::make_7z(behind), little_unpacking).outcome, DizOutcome::out_of_reach);
  // ZIP and LHA seek past what lies before it.
  EXPECT_EQ(read(test::make_zip(behind), little_unpacking).text, "behind");
  EXPECT_EQ(read(test::make_lha(behind), little_unpacking).text, "behind");
}

}  // namespace
}  // namespace vlm::diz
