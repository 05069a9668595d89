#pragma once
// A fresh process for each test: the memory machine installed and every
// process-wide value of the system back to its start-up state.
#include <filesystem>
#include <string>

#include "testkit/dos_state.h"
#include "testkit/memory_platform.h"

namespace vlm::test {

// Resets the shared state of every subsystem (screen, colours, menus, panel,
// machine speed, settings, CD name, the DOS layer) to what a new process has.
void reset_process_state();

// A memory machine and a fresh DOS layer state, installed for the life of
// the object, on reset state.
// The screen is ready as after check_video (half_columns 40, class 3 speed,
// saved cursor shape normal).
struct TestMachine {
  TestMachine();
  ~TestMachine();
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;
  dos::FreshState dos_state;
  MemoryPlatform m;
};

// A temporary directory removed with everything in it when destroyed.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path path;
  // Writes a file (creating parent folders) with exactly these bytes.
  void write(const std::string& relative, const std::string& bytes) const;
  std::string read(const std::string& relative) const;
  bool exists(const std::string& relative) const;
};

// A short symbolic link in /tmp to `target`, removed when destroyed, so that
// home paths under a temporary directory fit the 30-character settings slots.
struct ShortAlias {
  explicit ShortAlias(const std::filesystem::path& target);
  ~ShortAlias();
  ShortAlias(const ShortAlias&) = delete;
  ShortAlias& operator=(const ShortAlias&) = delete;
  std::filesystem::path link;
};

// Reads a whole host file as bytes ("" when missing).
std::string read_file(const std::filesystem::path& p);

}  // namespace vlm::test
