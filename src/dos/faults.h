#pragma once
// Faults a test can make the DOS layer meet: the Nth open, read, write or
// close fails as a device error would. Tests set them through testkit.
namespace vlm::dos {

// Counts start when set; 0 means "never".
struct Faults {
  int fail_open_at = 0;      // the Nth open fails
  int fail_read_at = 0;      // the Nth read call fails
  int fail_write_at = 0;     // the Nth write call fails
  int fail_close_at = 0;     // the Nth close of a file written to fails as
                             // a full disk does at the last flush: what was
                             // still buffered is lost
  long write_limit = -1;     // total bytes writable before writes fail (-1 none)
  int error_code = 12;       // DOS-style code reported for injected faults
  int host_errno = 0;        // and the host's errno with it (0: none, as for
                             // a device error the layer made up)
};

}  // namespace vlm::dos
