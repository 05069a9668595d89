#pragma once
// Runs the real binary as a command: given arguments, a small fixed
// environment (PATH, HOME, LC_ALL=C; no TERM) plus the given variables, in a
// given folder, with standard input closed and standard output and error
// each captured in a file. Sanitizer reports go to files of their own.
//
//   CommandRun r = run_velmora({"job", "MYCD"}, {{"VELMORA", home}}, home);
//   EXPECT_EQ(r.status, 0) << r.err;
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vlm::test {

struct CommandRun {
  int status = -1;  // exit status, 128 + N when ended by signal N, -1 when never ended
  std::string out;
  std::string err;
  std::string sanitizer_reports;
};

// How standard output is connected: a closed descriptor is not there at
// all; /dev/full fails every write with ENOSPC.
enum class Stdout { file, closed_pipe, closed, full };
// How standard error is connected.
enum class Stderr { file, closed };

class CommandProcess {
 public:
  CommandProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                 const std::filesystem::path& working_dir, Stdout out = Stdout::file,
                 Stderr err = Stderr::file);
  ~CommandProcess();
  CommandProcess(const CommandProcess&) = delete;
  CommandProcess& operator=(const CommandProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Waits for the end (killing the process after the deadline).
  CommandRun wait(std::chrono::milliseconds deadline = std::chrono::milliseconds(30000));
  // What the process wrote to standard error so far.
  std::string err_so_far() const;

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
};

CommandRun run_velmora(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env,
                       const std::filesystem::path& working_dir, Stdout out = Stdout::file,
                       Stderr err = Stderr::file);

}  // namespace vlm::test
