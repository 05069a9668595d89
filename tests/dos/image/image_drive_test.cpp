// A CD-ROM image as drive D: the DOS view of its primary tree, reads through
// the file layer, and one index for as long as the image file is unchanged.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "dos/directory.h"
#include "dos/disc_names.h"
#include "dos/drive_info.h"
#include "dos/identity.h"
#include "dos/kept_files.h"
#include "dos/internal/state.h"
#include "dos/dos_tree.h"
#include "support/disc_forms.h"
#include "support/iso_fixture.h"
#include "support/unprivileged.h"

namespace vlm::test {
namespace {

namespace fs = std::filesystem;

struct Found {
  std::string name;
  std::uint8_t attributes;
  std::int64_t size;
  bool operator==(const Found&) const = default;
};

std::vector<Found> search(std::string_view pattern, std::uint8_t attributes = dos::attr_directory) {
  std::vector<Found> out;
  dos::Search s;
  dos::FindEntry e;
  for (bool more = s.first(pattern, attributes, e); more; more = s.next(e)) {
    out.push_back({e.name, e.attributes, e.size});
  }
  return out;
}

std::string whole(std::string_view dos_path) {
  dos::File f = dos::open(dos_path, dos::Mode::read);
  if (!f) return "(not open)";
  std::string all, piece;
  while (f.read_line(piece, 100)) all += piece;
  return f.failed() ? "(read failed)" : all;
}

std::size_t opens() { return dos::detail::state().images.opens(); }
std::uint64_t bytes_read() { return dos::detail::state().images.bytes_read(); }

constexpr std::uint8_t ro = dos::attr_read_only;
constexpr std::uint8_t dir = dos::attr_directory | dos::attr_read_only;

class ImageDrive : public DosTree {
 protected:
  void SetUp() override {
    DosTree::SetUp();
    fs::remove(tmp.path / "drives" / "D");
    tmp.write("tree/FILES.BBS", "GAMES  the games\r\n");
    tmp.write("tree/GAMES/DOOM.ZIP", "doom");
    tmp.write("tree/GAMES/FILES.BBS", "DOOM.ZIP  a game\r\nNOEXT  no extension\r\n");
    tmp.write("tree/GAMES/NOEXT", "n");
    tmp.write("tree/GAMES/CON.ZIP", "a device name");
    tmp.write("tree/GAMES/ARCADE/PAC.ZIP", "pac");
    tmp.write("tree/ZEBRA.TXT", "z");
    tmp.write("tree/A_FILE.TXT", "a");
  }
  // Drive D: is a link to an image of the tree.
  fs::path mount(IsoFlavour flavour) {
    const fs::path iso = tmp.path / "disc.iso";
    fs::remove(iso);
    EXPECT_TRUE(make_iso(tmp.path / "tree", iso, flavour));
    fs::remove(tmp.path / "drives" / "D");
    fs::create_symlink(iso, tmp.path / "drives" / "D");
    dos::drop_listing_cache();
    return iso;
  }
};

TEST_F(ImageDrive, SearchShowsTheDiscAsDosWould) {
  for (IsoFlavour flavour : {IsoFlavour::plain, IsoFlavour::lower_case}) {
    SCOPED_TRACE(flavour == IsoFlavour::plain ? "upper case" : "lower case");
    mount(flavour);
    EXPECT_EQ(search("D:\\*.*"), (std::vector<Found>{{".", dos::attr_directory, 0},
                                                      {"..", dos::attr_directory, 0},
                                                      {"A_FILE.TXT", ro, 1},
                                                      {"FILES.BBS", ro, 18},
                                                      {"GAMES", dir, 0},
                                                      {"ZEBRA.TXT", ro, 1}}));
    // The device name is no file; "*." is the names without extension.
    EXPECT_EQ(search("d:/games/*.*", 0), (std::vector<Found>{{"DOOM.ZIP", ro, 4},
                                                              {"FILES.BBS", ro, 39},
                                                              {"NOEXT", ro, 1}}));
    EXPECT_EQ(search("D:\\GAMES\\*."), (std::vector<Found>{{".", dos::attr_directory, 0},
                                                            {"..", dos::attr_directory, 0},
                                                            {"ARCADE", dir, 0},
                                                            {"NOEXT", ro, 1}}));
    EXPECT_EQ(search("D:\\GAMES\\ARCADE\\P?C.*"), (std::vector<Found>{{"PAC.ZIP", ro, 3}}));
    EXPECT_TRUE(search("D:\\NOWHERE\\*.*").empty());
    dos::Search through_file;
    dos::FindEntry entry;
    EXPECT_FALSE(through_file.first("D:\\ZEBRA.TXT\\*.*", dos::attr_directory, entry));
    EXPECT_EQ(through_file.failure().code, -1);
  }
}

// Two primary names that differ only in their versions ("TWIN.TXT;1" and
// "TWIN.TXT;2", as other mastering tools may write) are one DOS name: the
// search shows the file that opening the name reads.
TEST_F(ImageDrive, NamesEqualWithoutTheirVersionsShowTheFileTheyOpen) {
  tmp.write("tree/TWIN.TXT", "first");
  tmp.write("tree/TWIN.TX2", "the second");
  const fs::path iso = mount(IsoFlavour::plain);
  std::string bytes = read_file(iso);
  const std::size_t at = bytes.find("TWIN.TX2;1");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 10, "TWIN.TXT;2");
  std::ofstream(iso, std::ios::binary | std::ios::trunc) << bytes;
  dos::drop_listing_cache();
  const std::vector<Found> found = search("D:\\TWIN.*", 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "TWIN.TXT");
  const std::string read = whole("D:\\TWIN.TXT");
  EXPECT_EQ(found[0].size, static_cast<std::int64_t>(read.size())) << read;
  EXPECT_EQ(dos::regular_file_length("D:\\TWIN.TXT"), found[0].size);
}

TEST_F(ImageDrive, SubdirectoriesDosCannotOpenAreNamedWhenAsked) {
  tmp.write("tree/GAMES/Long_directory_name/X.TXT", "x");
  // Level 1 names are 8.3 already; level 2 keeps the long primary name.
  for (auto [flavour, expected] : {std::pair{IsoFlavour::plain, std::vector<std::string>{}},
                                   std::pair{IsoFlavour::rock_joliet,
                                             std::vector<std::string>{"LONG_DIRECTORY_NAME"}}}) {
    mount(flavour);
    dos::Directory games = dos::Directory::open("D:\\GAMES");
    dos::WalkListing listing;
    listing.want_unopenable = true;
    ASSERT_TRUE(games.list_for_walk(listing));
    EXPECT_EQ(listing.unopenable, expected);
  }
}

// Entries recorded as ".;1" and "..;1" (as a faulty mastering tool writes
// them) are left out and named for the report; their directory and its
// other entries read as before.
TEST_F(ImageDrive, EntriesNamedLikeTheDirectoryOrItsParentAreLeftOutAndNamed) {
  tmp.write("tree/GAMES/A", "a file");
  tmp.write("tree/GAMES/ABC/FILES.BBS", "");
  const fs::path iso = mount(IsoFlavour::plain);
  std::string bytes = read_file(iso);
  // In the directory records: the volume sequence number, the name's
  // length, the name.
  for (auto [from, to] : {std::pair{std::string("\x01\x00\x00\x01\x04" "A.;1", 9), std::string("\x01\x00\x00\x01\x04" "..;1", 9)},
                          std::pair{std::string("\x01\x00\x00\x01\x03" "ABC", 8), std::string("\x01\x00\x00\x01\x03" ".;1", 8)}}) {
    const std::size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, from.size(), to);
  }
  std::ofstream(iso, std::ios::binary | std::ios::trunc) << bytes;
  dos::drop_listing_cache();
  EXPECT_EQ(search("D:\\GAMES\\*.*"), (std::vector<Found>{{".", dos::attr_directory, 0},
                                                           {"..", dos::attr_directory, 0},
                                                           {"ARCADE", dir, 0},
                                                           {"DOOM.ZIP", ro, 4},
                                                           {"FILES.BBS", ro, 39},
                                                           {"NOEXT", ro, 1}}));
  EXPECT_EQ(whole("D:\\GAMES\\..\\GAMES\\.\\DOOM.ZIP"), "doom");
  dos::Directory games = dos::Directory::open("D:\\GAMES");
  dos::WalkListing listing;
  listing.want_unopenable = true;
  ASSERT_TRUE(games.list_for_walk(listing));
  EXPECT_EQ(listing.unopenable, (std::vector<std::string>{"..;1", ".;1"}));
}

TEST_F(ImageDrive, FilesReadAsOnAFolder) {
  mount(IsoFlavour::lower_case);
  EXPECT_EQ(whole("D:\\GAMES\\FILES.BBS"), "DOOM.ZIP  a game\r\nNOEXT  no extension\r\n");
  EXPECT_EQ(whole("d:games\\doom.zip"), "doom");
  EXPECT_EQ(whole("D:\\..\\GAMES\\.\\ARCADE\\..\\DOOM.ZIP"), "doom");
  EXPECT_EQ(dos::regular_file_length("D:\\GAMES\\ARCADE\\PAC.ZIP"), 3);
  dos::File f = dos::open("D:\\GAMES\\DOOM.ZIP", dos::Mode::read);
  ASSERT_TRUE(f);
  EXPECT_EQ(f.length(), 4);
  for (const char* absent : {"D:\\GAMES\\CON.ZIP", "D:\\GAMES", "D:\\GAMES\\GONE.ZIP", "D:\\GONE\\DOOM.ZIP",
                             "D:\\GAMES\\DOOM.ZIP\\X"}) {
    SCOPED_TRACE(absent);
    const dos::File none = dos::open(absent, dos::Mode::read);
    EXPECT_FALSE(none.is_open());
    EXPECT_EQ(none.open_failure().code, -1);
    EXPECT_EQ(dos::regular_file_length(absent), std::nullopt);
  }
  // A CD-ROM is not written to.
  EXPECT_FALSE(dos::open("D:\\NEW.TXT", dos::Mode::write).is_open());
  EXPECT_FALSE(dos::remove("D:\\GAMES\\DOOM.ZIP"));
  EXPECT_TRUE(hook_codes.empty());

  const std::optional<dos::DirIdentity> games = dos::directory_identity("D:\\GAMES");
  ASSERT_TRUE(games);
  EXPECT_EQ(dos::directory_identity("D:\\GAMES\\ARCADE\\.."), games);
  EXPECT_NE(dos::directory_identity("D:\\GAMES\\ARCADE"), games);
  EXPECT_EQ(dos::directory_identity("D:\\GAMES\\DOOM.ZIP"), std::nullopt);
}

// Two names for one file on the mastered tree are two records of one
// extent on the disc: each has the file's true length and contents.
TEST_F(ImageDrive, AHardLinkedFileHasItsTrueLength) {
  tmp.write("tree/GAMES/LINKS/FIRST.TXT", "hello world\r\n");
  fs::create_hard_link(tmp.path / "tree/GAMES/LINKS/FIRST.TXT", tmp.path / "tree/GAMES/LINKS/SECOND.TXT");
  for (IsoFlavour flavour : {IsoFlavour::plain, IsoFlavour::rock_joliet}) {
    SCOPED_TRACE(flavour == IsoFlavour::plain ? "plain" : "rock ridge and joliet");
    mount(flavour);
    EXPECT_EQ(search("D:\\GAMES\\LINKS\\*.TXT", 0), (std::vector<Found>{{"FIRST.TXT", ro, 13}, {"SECOND.TXT", ro, 13}}));
    for (const char* name : {"D:\\GAMES\\LINKS\\FIRST.TXT", "D:\\GAMES\\LINKS\\SECOND.TXT"}) {
      EXPECT_EQ(dos::regular_file_length(name), 13) << name;
      EXPECT_EQ(whole(name), "hello world\r\n") << name;
    }
  }
}

// A name the mastering tool changed for the primary tree is the file's
// Joliet name still: asked for by it, the drive gives the primary name a
// DOS program finds the file by.
TEST_F(ImageDrive, ANameOnlyJolietKeepsGivesThePrimaryName) {
  tmp.write("tree/00-INDEX.TXT", "index");
  tmp.write("tree/GAMES/ARCADE/pac-man.txt", "pac man");
  tmp.write("tree/GAMES/PUZZLE/PAC.ZIP", "another");
  tmp.write("tree/GAMES/PUZZLE/x-y.txt", "x");
  mount(IsoFlavour::rock_joliet);
  EXPECT_EQ(dos::name_behind("D:\\00-INDEX.TXT"), "00_INDEX.TXT");
  EXPECT_EQ(dos::name_behind("D:\\00-index.txt"), "00_INDEX.TXT");
  EXPECT_EQ(dos::name_behind("D:\\GAMES\\ARCADE\\pac-man.txt"), "PAC_MAN.TXT");
  EXPECT_EQ(dos::name_behind("d:/games/puzzle/X-Y.TXT"), "X_Y.TXT");
  EXPECT_EQ(whole("D:\\GAMES\\ARCADE\\PAC_MAN.TXT"), "pac man");
  for (const char* none : {"D:\\00_INDEX.TXT", "D:\\GONE.TXT", "D:\\GAMES\\00-INDEX.TXT", "D:\\NOWHERE\\00-INDEX.TXT",
                           "D:\\GAMES\\PUZZLE\\pac-man.txt"}) {
    EXPECT_EQ(dos::name_behind(none), "") << none;
  }
  mount(IsoFlavour::plain);
  EXPECT_EQ(dos::name_behind("D:\\00-INDEX.TXT"), "");
}

// Waits for keys drop the drive table; the open image stays while the image
// is the same file, unchanged.
TEST_F(ImageDrive, OneOpenImageWhileTheImageIsUnchanged) {
  const fs::path iso = mount(IsoFlavour::plain);
  dos::keep_contents_of("FILES.BBS", {});
  const std::size_t before = opens();
  for (int wait = 0; wait < 3; ++wait) {
    EXPECT_EQ(search("D:\\GAMES\\*.", 0), (std::vector<Found>{{"NOEXT", ro, 1}}));
    EXPECT_EQ(whole("D:\\GAMES\\FILES.BBS"), "DOOM.ZIP  a game\r\nNOEXT  no extension\r\n");
    EXPECT_EQ(whole("D:\\FILES.BBS"), "GAMES  the games\r\n");
    dos::drop_listing_cache();
  }
  EXPECT_EQ(opens() - before, 1u);

  // A new modification time is a new image, even with the same bytes.
  const timespec later[2] = {{2000000000, 0}, {2000000000, 1}};
  ASSERT_EQ(::utimensat(AT_FDCWD, iso.c_str(), later, 0), 0);
  EXPECT_EQ(whole("D:\\FILES.BBS"), "GAMES  the games\r\n");
  EXPECT_EQ(opens() - before, 2u);
  // So is one that differs only in its nanoseconds.
  const timespec a_little_later[2] = {{2000000000, 0}, {2000000000, 2}};
  ASSERT_EQ(::utimensat(AT_FDCWD, iso.c_str(), a_little_later, 0), 0);
  dos::drop_listing_cache();
  EXPECT_EQ(whole("D:\\FILES.BBS"), "GAMES  the games\r\n");
  EXPECT_EQ(opens() - before, 3u);
}

// The description files and the files an alternate directory file names
// are read from the image once and kept; any other file is read each time.
TEST_F(ImageDrive, KeptFilesAreReadOnce) {
  tmp.write("tree/DESCR/XXX1.YYY", "one");
  tmp.write("tree/DESCR/XXX2.YYY", "two");
  mount(IsoFlavour::plain);
  dos::keep_contents_of("files.bbs", {"D:\\DESCR\\xxx1.yyy", "d:/games/../descr/./XXX2.YYY"});
  for (const char* path : {"D:\\DESCR\\XXX2.YYY", "D:\\GAMES\\FILES.BBS", "D:\\DESCR\\XXX1.YYY"}) {
    SCOPED_TRACE(path);
    const std::string first = whole(path);
    const std::uint64_t before = bytes_read();
    EXPECT_EQ(whole(path), first);
    EXPECT_EQ(bytes_read(), before);
  }
  EXPECT_EQ(whole("D:\\GAMES\\DOOM.ZIP"), "doom");
  const std::uint64_t before = bytes_read();
  EXPECT_EQ(whole("D:\\GAMES\\DOOM.ZIP"), "doom");
  EXPECT_EQ(bytes_read() - before, 2048u);
}

// An image the user may not read is a drive that cannot be opened, and it
// is not remembered as such: readable at the next operation, it is a disc.
TEST_F(ImageDrive, UnreadableImageCannotBeOpenedUntilItIsReadable) {
  const fs::path iso = mount(IsoFlavour::plain);
  ASSERT_EQ(::chmod(iso.c_str(), 0), 0);
  const std::optional<bool> as_expected = as_unprivileged_user(tmp.path, [&] {
    dos::drop_listing_cache();
    const bool refused = search("D:\\*.*").empty() && whole("D:\\FILES.BBS") == "(not open)" &&
                         dos::regular_file_length("D:\\ZEBRA.TXT") == std::nullopt && hook_codes.empty();
    if (::chmod(iso.c_str(), 0444) != 0) return false;
    dos::drop_listing_cache();
    return refused && whole("D:\\FILES.BBS") == "GAMES  the games\r\n";
  });
  if (!as_expected) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_TRUE(*as_expected);
}

// A CUE sheet whose BIN is not there yet is a drive that cannot be opened,
// and is not remembered as such: once the BIN is there, it is a disc.
TEST_F(ImageDrive, CueSheetWhoseBinComesLaterIsADiscThen) {
  const fs::path iso = mount(IsoFlavour::plain);
  tmp.write("disc.cue", cue_sheet("disc.bin", RawMode::mode1));
  fs::remove(tmp.path / "drives" / "D");
  fs::create_symlink(tmp.path / "disc.cue", tmp.path / "drives" / "D");
  dos::drop_listing_cache();
  EXPECT_EQ(whole("D:\\FILES.BBS"), "(not open)");
  const std::optional<dos::DriveRoot> root = dos::drive_root_target("D:");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->kind, dos::DriveRoot::Kind::bad_image);
  EXPECT_EQ(root->reason, "CUE sheet names a missing BIN");
  ASSERT_TRUE(write_raw_sectors(iso, tmp.path / "disc.bin", RawMode::mode1));
  dos::drop_listing_cache();
  EXPECT_EQ(whole("D:\\FILES.BBS"), "GAMES  the games\r\n");
  // The BIN written anew in place, the sheet as it was: the disc is read anew.
  tmp.write("tree/FILES.BBS", "GAMES  other games\r\n");
  ASSERT_TRUE(make_iso(tmp.path / "tree", iso, IsoFlavour::plain));
  const timespec later[2] = {{2000000000, 0}, {2000000000, 0}};
  ASSERT_TRUE(write_raw_sectors(iso, tmp.path / "disc.bin", RawMode::mode1));
  ASSERT_EQ(::utimensat(AT_FDCWD, (tmp.path / "disc.bin").c_str(), later, 0), 0);
  dos::drop_listing_cache();
  EXPECT_EQ(whole("D:\\FILES.BBS"), "GAMES  other games\r\n");
}

// A root directory whose length reaches far past the volume, with a long
// file behind it: a drive that cannot be opened, not one read into memory.
TEST_F(ImageDrive, RootDirectoryPastTheVolumeIsADamagedImage) {
  const fs::path iso = mount(IsoFlavour::rock_joliet);
  {
    std::fstream f(iso, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(16 * 2048 + 156 + 10 + 3);  // the high byte of the root record's length
    f.put('\xff');
  }
  fs::resize_file(iso, std::uintmax_t{256} << 20);
  dos::drop_listing_cache();
  EXPECT_TRUE(search("D:\\*.*").empty());
  EXPECT_EQ(whole("D:\\FILES.BBS"), "(not open)");
  const std::optional<dos::DriveRoot> root = dos::drive_root_target("D:");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->kind, dos::DriveRoot::Kind::bad_image);
}

TEST_F(ImageDrive, ImageWrittenInPlaceGivesReadsThatFail) {
  const fs::path iso = mount(IsoFlavour::plain);
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, iso.c_str(), old, 0), 0);
  dos::drop_listing_cache();
  EXPECT_EQ(whole("D:\\ZEBRA.TXT"), "z");
  fs::resize_file(iso, 40000);
  EXPECT_EQ(whole("D:\\ZEBRA.TXT"), "(read failed)");
  EXPECT_EQ(hook_codes, std::vector<int>{12});
  // After the next wait for a key the image is looked at anew: cut short, it
  // is no drive.
  dos::drop_listing_cache();
  EXPECT_TRUE(search("D:\\*.*").empty());
  EXPECT_EQ(whole("D:\\ZEBRA.TXT"), "(not open)");
  const std::optional<dos::DriveRoot> root = dos::drive_root_target("D:");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->kind, dos::DriveRoot::Kind::bad_image);
}

}  // namespace
}  // namespace vlm::test
