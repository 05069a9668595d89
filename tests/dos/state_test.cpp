// The DOS layer's state: a fresh one knows nothing of the one before, and the
// one before is whole again when it ends.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "dos/errors.h"
#include "dos/files.h"
#include "dos/internal/directory_reader.h"
#include "dos/internal/disk_syncs.h"
#include "dos/paths.h"
#include "dos_tree.h"
#include "testkit/dos_confinement.h"
#include "testkit/dos_faults.h"
#include "testkit/dos_state.h"

namespace vlm::test {
namespace {

namespace fs = std::filesystem;
using State = DosTree;

TEST_F(State, FreshStateIsIndependentOfTheOneBefore) {
  put("g/a.zip", "1");
  ASSERT_EQ(dos::resolve("D:\\G\\B.ZIP"), on_d("g/B.ZIP"));
  dos::inject_faults(dos::Faults{.fail_open_at = 2, .error_code = 2});
  ASSERT_TRUE(dos::open("D:\\G\\A.ZIP", dos::Mode::read));
  // Made outside while the listing of G is cached.
  put("g/b.zip", "22");
  {
    dos::FreshState fresh;
    EXPECT_EQ(dos::home(), ".");
    EXPECT_EQ(dos::listings_read(), 0u);
    EXPECT_EQ(dos::resolve("D:\\G\\A.ZIP"), std::nullopt) << "no drive table in the working directory";
    dos::set_home(tmp.path.string());
    // Its own listings, its own fault count (none), its own hook (none).
    EXPECT_EQ(dos::resolve("D:\\G\\B.ZIP"), on_d("g/b.zip"));
    EXPECT_TRUE(dos::open("D:\\G\\A.ZIP", dos::Mode::read));
    const dos::File none = dos::open("D:\\G\\NONE", dos::Mode::read);
    EXPECT_FALSE(none);
    EXPECT_EQ(none.open_failure().code, -1) << "no device error, and the outer fault count untouched";
  }
  EXPECT_EQ(dos::home(), tmp.path.string());
  EXPECT_EQ(dos::resolve("D:\\G\\B.ZIP"), on_d("g/B.ZIP")) << "the cached listing from before is back";
  const dos::File refused = dos::open("D:\\G\\A.ZIP", dos::Mode::read);
  EXPECT_FALSE(refused) << "the second open fails as injected";
  EXPECT_EQ(refused.open_failure().code, 2);
  EXPECT_EQ(hook_codes, std::vector<int>{2});
}

TEST_F(State, ResetStateIsWhatANewProcessHas) {
  put("a.txt", "1");
  ASSERT_TRUE(dos::regular_file_length("D:\\A.TXT"));
  dos::inject_faults(dos::Faults{.fail_open_at = 1});
  dos::reset_state();
  EXPECT_EQ(dos::home(), ".");
  EXPECT_EQ(dos::listings_read(), 0u);
  EXPECT_EQ(dos::listings_cached(), 0u);
  dos::set_home(tmp.path.string());
  EXPECT_EQ(dos::regular_file_length("D:\\A.TXT"), 1) << "no fault left";
  EXPECT_FALSE(dos::regular_file_length("D:\\NONE"));
  EXPECT_TRUE(hook_codes.empty()) << "no hook left";
}

// The entry type a reader of the installed state gives for the folder `g`
// of the drive.
std::uint8_t type_of_g(const std::string& drive_root) {
  const int fd = ::open(drive_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::uint8_t found = 255;
  {
    dos::detail::DirectoryReader reader(fd);
    std::string_view name;
    std::uint8_t type = 0;
    while (reader.next(name, type)) {
      if (name == "g") found = type;
    }
  }
  ::close(fd);
  return found;
}

// A test's switches belong to the state it switched: a fresh state and a
// reset one list entry types and sync to the disk as a new process does.
TEST_F(State, TestSwitchesStayWithTheirState) {
  put("g/a.zip", "1");
  const std::string root = on_d("");
  ASSERT_EQ(type_of_g(root), DT_DIR);
  {
    const dos::UnknownEntryTypes hidden;
    const dos::DiskSyncsLeftOut no_syncs;
    EXPECT_EQ(type_of_g(root), DT_UNKNOWN);
    EXPECT_FALSE(dos::detail::disk_syncs_on());
    {
      dos::FreshState fresh;
      EXPECT_EQ(type_of_g(root), DT_DIR);
      EXPECT_TRUE(dos::detail::disk_syncs_on());
    }
    EXPECT_EQ(type_of_g(root), DT_UNKNOWN) << "the switch is back with its state";
    dos::reset_state();
    EXPECT_EQ(type_of_g(root), DT_DIR);
    EXPECT_TRUE(dos::detail::disk_syncs_on());
  }
  EXPECT_EQ(type_of_g(root), DT_DIR);
  EXPECT_TRUE(dos::detail::disk_syncs_on());
}

}  // namespace
}  // namespace vlm::test
