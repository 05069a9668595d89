#pragma once
// What the command line's faces - a job and the shelf - ask of the host
// they run on; the real program's is the command-line platform, a test's
// may be its own.
#include <cstdint>
#include <string_view>

#include "platform/command_platform.h"

namespace vlm::cli {

class Host {
 public:
  virtual ~Host() = default;
  // Standard output and standard error; false when not written whole.
  virtual bool out(std::string_view text) = 0;
  virtual bool err(std::string_view text) = 0;
  // Some write to standard output failed.
  virtual bool out_failed() = 0;
  // The errno of the first write to standard output that failed, or 0.
  virtual int out_errno() { return 0; }
  virtual bool err_is_terminal() = 0;
  virtual std::int64_t now_ms() = 0;
  // The termination signal taken so far, or 0.
  virtual int pending_signal() = 0;
};

class PlatformHost final : public Host {
 public:
  explicit PlatformHost(CommandPlatform& platform) : platform_(platform) {}
  bool out(std::string_view text) override { return platform_.write_out(text); }
  bool err(std::string_view text) override { return platform_.write_err(text); }
  bool out_failed() override { return platform_.stdout_failed(); }
  int out_errno() override { return platform_.stdout_errno(); }
  bool err_is_terminal() override { return platform_.stderr_is_terminal(); }
  std::int64_t now_ms() override { return platform_.monotonic_ms(); }
  int pending_signal() override { return platform_.pending_signal(); }

 private:
  CommandPlatform& platform_;
};

}  // namespace vlm::cli
