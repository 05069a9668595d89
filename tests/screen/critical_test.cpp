/*
 * Checks that critical_error_handler stores the low byte of its second argument in
 * last_critical_error, first by a direct call and then through dos::open with an injected fault.
 * Installing the handler sets the variable to -1 and a failing open overwrites it, so the steps of
 * the second test build on each other.
 */
#include "screen/critical.h"

#include <gtest/gtest.h>

#include "dos/errors.h"
#include "dos/files.h"
#include "dos/paths.h"
#include "support/test_machine.h"
#include "testkit/dos_faults.h"

namespace vlm {
namespace {

TEST(CriticalError, HandlerKeepsTheLowByteOfTheCode) {
  test::TestMachine tm;
  // 0x7FFF is stored as 255, which stays distinct from the -1 that installing the handler leaves.
  const std::pair<int, int> cases[] = {{0, 0}, {2, 2}, {12, 12}, {0x1234, 0x34}, {0x7FFF, 0xFF}};
  for (auto [code, stored] : cases) {
    critical_error_handler(0x0003, code);
    EXPECT_EQ(last_critical_error, stored) << code;
  }
}

// Reads a file with the Nth file operation failing as a device error.
bool open_with_fault(const test::TempDir& dir, int code) {
  dos::Faults faults;
  faults.fail_open_at = 1;
  faults.error_code = code;
  dos::inject_faults(faults);
  bool opened = dos::open((dir.path / "f").string(), dos::Mode::read).is_open();
  // The faults are global, so they must be gone before the test's next plain open.
  dos::clear_faults();
  return opened;
}

TEST(CriticalError, DeviceErrorsAreRecordedAndKeptUntilTheNext) {
  test::TestMachine tm;
  test::TempDir dir;
  dir.write("f", "x");
  dos::set_home(dir.path.string());
  last_critical_error = 7;
  install_critical_error_handler();
  EXPECT_EQ(last_critical_error, -1);

  EXPECT_FALSE(open_with_fault(dir, 2));
  EXPECT_EQ(last_critical_error, 2);
  // A later success leaves the code as it was.
  EXPECT_TRUE(dos::open((dir.path / "f").string(), dos::Mode::read).is_open());
  EXPECT_EQ(last_critical_error, 2);
  EXPECT_FALSE(open_with_fault(dir, 0));
  EXPECT_EQ(last_critical_error, 0);
}

}  // namespace
}  // namespace vlm
