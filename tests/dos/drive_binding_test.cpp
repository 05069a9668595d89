// Drives given in code: a bound letter is a drive of the table for every
// operation while it lasts, and the drive interface is all the layer uses.
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dos/internal/drive.h"
#include "dos/drive_binding.h"
#include "dos/drive_info.h"
#include "dos/errors.h"
#include "dos/files.h"
#include "dos/internal/host_files.h"
#include "dos/identity.h"
#include "dos/paths.h"
#include "dos/search.h"
#include "dos_tree.h"

namespace vlm::test {
namespace {

namespace fs = std::filesystem;
using Binding = DosTree;

// An empty result can mean that nothing matched or that the search failed at once; callers that
// must tell these apart use Search directly and read failure().
std::vector<std::string> names(std::string_view pattern) {
  std::vector<std::string> out;
  dos::Search s;
  dos::FindEntry e;
  for (bool more = s.first(pattern, dos::attr_directory, e); more; more = s.next(e)) out.push_back(e.name);
  return out;
}

// nullopt stands for a refused open and nothing else: the result of read_line is not looked at.
std::optional<std::string> first_line(std::string_view dos_path) {
  dos::File f = dos::open(dos_path, dos::Mode::read);
  if (!f) return std::nullopt;
  std::string line;
  f.read_line(line, 100);
  return line;
}

// Asks the host with stat, past the DOS layer, so that a comparison with dos::directory_identity
// checks the layer against an independent answer. Links are followed, as stat does.
std::optional<dos::DirIdentity> host_identity(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return dos::DirIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

TEST_F(Binding, BoundFolderIsADriveEverywhereUntilReleased) {
  tmp.write("disc/Games/files.bbs", "on the disc");
  const fs::path disc = tmp.path / "disc";
  {
    // DosTree sets up only drives/D, so E: can answer through this binding alone. It is bound as
    // 'e' and asked for as both "E:" and "e:", since the case of the letter must not matter. The
    // binding lasts as long as this object, to the end of the block.
    dos::DriveBinding bound = dos::bind_drive('e', disc.string());
    EXPECT_EQ(dos::resolve("E:\\GAMES\\FILES.BBS"), (disc / "Games/files.bbs").string());
    EXPECT_EQ(dos::resolve("e:"), disc.string());
    EXPECT_EQ(names("E:\\*.*"), (std::vector<std::string>{".", "..", "GAMES"}));
    EXPECT_EQ(first_line("E:\\GAMES\\FILES.BBS"), "on the disc");
    // "on the disc" is 11 bytes.
    EXPECT_EQ(dos::regular_file_length("E:\\GAMES\\FILES.BBS"), 11);
    EXPECT_EQ(dos::directory_identity("E:\\GAMES"), host_identity(disc / "Games"));
    std::optional<dos::DriveRoot> root = dos::drive_root_target("E:");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->kind, dos::DriveRoot::Kind::directory);
    // The root is reported with links resolved, while resolve("e:") above gives the folder as it
    // was bound; the two differ where the temporary directory is itself reached through a link.
    EXPECT_EQ(root->host_path, fs::canonical(disc).string());
    // A bound folder is a folder drive: it can be written to.
    dos::File out = dos::open("E:\\GAMES\\NEW.DAT", dos::Mode::write);
    ASSERT_TRUE(out.write("x") && out.close());
    EXPECT_TRUE(fs::exists(disc / "Games" / "NEW.DAT"));
    // Outlives a wait for a key, as the entries of drives/ do not need to.
    dos::drop_listing_cache();
    EXPECT_EQ(dos::regular_file_length("E:\\GAMES\\FILES.BBS"), 11);
  }
  // With the binding gone and no E in the table, the operations tried above must each fail again,
  // so nothing remembered from the bound folder may still answer.
  EXPECT_EQ(dos::resolve("E:\\GAMES\\FILES.BBS"), std::nullopt);
  dos::Search gone;
  dos::FindEntry entry;
  EXPECT_FALSE(gone.first("E:\\*.*", dos::attr_directory, entry));
  EXPECT_EQ(gone.failure().code, -1);
  EXPECT_EQ(first_line("E:\\GAMES\\FILES.BBS"), std::nullopt);
  EXPECT_EQ(dos::regular_file_length("E:\\GAMES\\FILES.BBS"), std::nullopt);
  EXPECT_EQ(dos::directory_identity("E:\\GAMES"), std::nullopt);
  EXPECT_EQ(dos::drive_root_target("E:"), std::nullopt);
  // The hook set in DosTree::SetUp records critical errors; a letter that is no drive is an
  // ordinary failure and must not raise one.
  EXPECT_TRUE(hook_codes.empty());
}

TEST_F(Binding, BindingWinsOverTheTableAndNestsInOrder) {
  // The three roots hold the same name with different text, so the line read tells which root
  // answered.
  put("WHERE", "table");
  tmp.write("first/where", "first");
  tmp.write("second/where", "second");
  EXPECT_EQ(first_line("D:\\WHERE"), "table");
  {
    dos::DriveBinding outer = dos::bind_drive('D', (tmp.path / "first").string());
    EXPECT_EQ(first_line("D:\\WHERE"), "first");
    {
      dos::DriveBinding inner = dos::bind_drive('d', (tmp.path / "second").string());
      EXPECT_EQ(first_line("D:\\WHERE"), "second");
      EXPECT_EQ(dos::resolve("D:\\WHERE"), host("second/where"));
    }
    EXPECT_EQ(first_line("D:\\WHERE"), "first");
    // Moved, the binding still ends once, when its last holder does.
    dos::DriveBinding moved = std::move(outer);
    // outer has been moved from, so releasing it must do nothing: the next line still reads
    // "first", where an ended binding would give "table".
    outer.release();
    EXPECT_EQ(first_line("D:\\WHERE"), "first");
  }
  EXPECT_EQ(first_line("D:\\WHERE"), "table");
}

TEST_F(Binding, BoundToWhatIsNoFolder) {
  tmp.write("disc.iso", "a plain file: no ISO 9660 image");
  put("WHERE", "table");
  struct Case {
    const char* name;
    fs::path target;
    // The kind drive_root_target must report while the letter is bound to this target.
    dos::DriveRoot::Kind shown;
  } cases[] = {
      {"file that is no image", tmp.path / "disc.iso", dos::DriveRoot::Kind::bad_image},
      {"nothing there", tmp.path / "gone", dos::DriveRoot::Kind::missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dos::DriveBinding bound = dos::bind_drive('D', c.target.string());
    // The table's D: is not used while the letter is bound.
    EXPECT_EQ(dos::resolve("D:\\WHERE"), std::nullopt);
    const dos::File where = dos::open("D:\\WHERE", dos::Mode::read);
    EXPECT_FALSE(where);
    EXPECT_EQ(where.open_failure().code, -1);
    EXPECT_FALSE(dos::open("D:\\NEW", dos::Mode::write).is_open());
    // Not even "." and "..", which the root of a bound folder does list: the search itself fails.
    EXPECT_EQ(names("D:\\*.*"), std::vector<std::string>{});
    EXPECT_EQ(dos::regular_file_length("D:\\WHERE"), std::nullopt);
    std::optional<dos::DriveRoot> root = dos::drive_root_target("D:");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->kind, c.shown);
    // The target comes back as it was given; fs::canonical could not be used for the expected
    // value, as it throws for a path that does not exist.
    EXPECT_EQ(root->host_path, c.target.string());
  }
  EXPECT_EQ(first_line("D:\\WHERE"), "table");
  EXPECT_TRUE(hook_codes.empty());
}

// A drive kind of its own, whose files are no host files: it serves one
// file from memory and records the paths within the drive it is asked for.
class RecordingDrive final : public dos::Drive {
 public:
  RecordingDrive(std::string source, std::vector<std::string>& asked) : source_(std::move(source)), asked_(asked) {}
  dos::DriveKind kind() const override { return dos::DriveKind::image; }
  const std::string& source() const override { return source_; }
  // Returning false says the path has no place on the host, which makes append, remove and resolve
  // fail in the test below.
  bool host_location(std::string_view path, dos::detail::HostSplit&) override {
    asked_.push_back("where " + std::string(path));
    return false;
  }
  // Adds the same entry whatever the pattern, so the test shows what the drive was asked, not how
  // names are matched.
  bool list(std::string_view dir, std::string_view pattern, std::uint8_t, std::vector<dos::FindEntry>& out) override {
    asked_.push_back("list " + std::string(dir) + " " + std::string(pattern));
    out.push_back({"ONLY.TXT", 0, 4, 1, 2});
    return true;
  }
  dos::File open_read(std::string_view path) override {
    asked_.push_back("open " + std::string(path));
    // Four bytes, in step with the 4 that file_length gives.
    return dos::detail::open_bytes("data");
  }
  std::optional<std::int64_t> file_length(std::string_view path) override {
    asked_.push_back("length " + std::string(path));
    return 4;
  }
  std::optional<dos::DirIdentity> directory_identity(std::string_view path) override {
    asked_.push_back("identity " + std::string(path));
    // Made-up numbers: a caller that gets them can only have asked this drive.
    return dos::DirIdentity{7, 8};
  }

 private:
  std::string source_;
  // Held by reference, so the vector must outlive the drive, which the binding owns; the test
  // therefore declares it before the binding.
  std::vector<std::string>& asked_;
};

TEST_F(Binding, EveryOperationGoesThroughTheDrive) {
  std::vector<std::string> asked;
  dos::DriveBinding bound = dos::bind_drive('X', std::make_unique<RecordingDrive>("made in code", asked));
  EXPECT_EQ(names("X:\\SUB\\*.TXT"), std::vector<std::string>{"ONLY.TXT"});
  {
    dos::File f = dos::open("X:\\SUB\\ONLY.TXT", dos::Mode::read);
    ASSERT_TRUE(f.is_open());
    EXPECT_EQ(f.length(), 4);
    std::string line;
    EXPECT_TRUE(f.read_line(line, 100));
    EXPECT_EQ(line, "data");
    EXPECT_TRUE(f.close());
  }
  // No backslash after the colon: the drive is handed "ONLY.TXT" just so, without a leading one
  // being added.
  EXPECT_EQ(dos::regular_file_length("x:ONLY.TXT"), 4);
  EXPECT_EQ(dos::directory_identity("X:\\SUB"), (dos::DirIdentity{7, 8}));
  // Writes, removes and renames need a host location, which this kind has not.
  EXPECT_FALSE(dos::open("X:\\NEW", dos::Mode::append).is_open());
  EXPECT_FALSE(dos::remove("X:\\ONLY.TXT"));
  EXPECT_EQ(dos::resolve("X:\\ONLY.TXT"), std::nullopt);
  // The exact list also fixes the number of calls: stepping through the search, and taking the
  // length of the open file, reading and closing it, ask the drive nothing more. The three "where"
  // entries come from the append, the remove and the resolve, in that order.
  EXPECT_EQ(asked, (std::vector<std::string>{"list \\SUB\\ *.TXT", "open \\SUB\\ONLY.TXT", "length ONLY.TXT",
                                              "identity \\SUB", "where \\NEW", "where \\ONLY.TXT",
                                              "where \\ONLY.TXT"}));
  std::optional<dos::DriveRoot> root = dos::drive_root_target("X:");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->kind, dos::DriveRoot::Kind::image);
  // A path holding a NUL never reaches the drive.
  asked.clear();
  // The length is given because a view made from the bare literal would end at the NUL, leaving
  // "X:\A"; the six characters are X, colon, backslash, A, NUL and B.
  EXPECT_EQ(first_line(std::string_view("X:\\A\0B", 6)), std::nullopt);
  EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace vlm::test
