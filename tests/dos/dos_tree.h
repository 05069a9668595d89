#pragma once
// A temporary home with a drive table, for tests of the DOS file layer on a
// real host tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/errors.h"
#include "dos/files.h"
#include "dos/paths.h"
#include "dos/search.h"
#include "support/test_machine.h"
#include "testkit/dos_faults.h"
#include "testkit/dos_state.h"

namespace vlm::test {

class DosTree : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(tmp.path / "drives" / "D");
    dos::set_home(tmp.path.string());
    dos::set_critical_error_hook([this](int code) { hook_codes.push_back(code); });
  }

  // Host path below the home directory.
  std::string host(const std::string& relative) const { return (tmp.path / relative).string(); }
  // Host path below the root of drive D.
  std::string on_d(const std::string& relative) const {
    return relative.empty() ? host("drives/D") : host("drives/D/" + relative);
  }
  void put(const std::string& relative_to_d, const std::string& bytes) const {
    tmp.write("drives/D/" + relative_to_d, bytes);
  }
  void mkdir_d(const std::string& relative_to_d) const {
    std::filesystem::create_directories(tmp.path / "drives" / "D" / relative_to_d);
  }
  // Names a host directory holds, sorted.
  std::vector<std::string> host_names(const std::string& relative_to_d) const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path / "drives" / "D" / relative_to_d)) {
      out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  TempDir tmp;
  std::vector<int> hook_codes;
  dos::FreshState dos_state;
};

}  // namespace vlm::test
