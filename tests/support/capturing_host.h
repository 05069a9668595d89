#pragma once
// A command-line host that keeps what goes to standard error and throws
// standard output away: no terminal, no clock, no signal.
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/command_host.h"

namespace vlm::test {

struct CapturingHost : cli::Host {
  std::string errors;
  bool out(std::string_view) override { return true; }
  bool err(std::string_view text) override {
    errors += text;
    return true;
  }
  bool out_failed() override { return false; }
  bool err_is_terminal() override { return false; }
  std::int64_t now_ms() override { return 0; }
  int pending_signal() override { return 0; }
};

}  // namespace vlm::test
