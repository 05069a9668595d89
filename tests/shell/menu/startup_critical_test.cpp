// The shell's start-up puts the device-error handler in place after the
// settings are loaded, so a device error while loading is not recorded.
#include <gtest/gtest.h>

#include "dos/errors.h"
#include "dos/files.h"
#include "screen/critical.h"
#include "shell/menu/shell.h"
#include "support/test_machine.h"
#include "testkit/dos_faults.h"

namespace vlm {
namespace {

TEST(CriticalError, StartUpInstallsTheHandlerAfterTheSettingsLoad) {
  test::TestMachine tm;
  test::TempDir home;
  dos::set_critical_error_hook({});
  tm.m.environment["VELMORA"] = home.path.string();
  // The first open (reading the colour file) fails as a device error; the
  // file is then created and the start goes on with no error recorded.
  dos::Faults faults;
  faults.fail_open_at = 1;
  faults.error_code = 12;
  dos::inject_faults(faults);
  last_critical_error = 5;
  EXPECT_THROW(run_program(), KeyScriptExhausted);
  dos::clear_faults();
  EXPECT_EQ(last_critical_error, -1);
  EXPECT_EQ(home.read("vlmcolor.ini").size(), 56u);

  // After the start the handler records device errors.
  home.write("f", "x");
  faults.error_code = 2;
  dos::inject_faults(faults);
  EXPECT_FALSE(dos::open((home.path / "f").string(), dos::Mode::read).is_open());
  dos::clear_faults();
  EXPECT_EQ(last_critical_error, 2);
}

}  // namespace
}  // namespace vlm
