// The real binary with arguments: no terminal, no files for help, version
// and refused arguments.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/command/command_line.h"
#include "support/command_run.h"
#include "support/test_machine.h"

namespace vlm::test {
namespace {

bool empty_dir(const std::filesystem::path& dir) { return std::filesystem::is_empty(dir); }

// One folder is the working folder throughout, so the single emptiness check at the end covers all
// three runs: a file left by either help option or by --version would show there.
TEST(CommandLineEndToEnd, HelpAndVersionTouchNothing) {
  TempDir dir;
  for (const char* option : {"--help", "-h"}) {
    // No TERM, no terminal, standard input closed, no VELMORA: the current
    // folder would be the home.
    CommandRun r = run_velmora({option}, {}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, cli::help_text());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.sanitizer_reports, "");
  }
  // Here the folder is also named as the home, so a home laid out just to print the version would
  // be seen too.
  CommandRun v = run_velmora({"--version"}, {{"VELMORA", dir.path.string()}}, dir.path);
  EXPECT_EQ(v.status, 0) << v.err;
  EXPECT_EQ(v.out, cli::version_text());
  EXPECT_TRUE(empty_dir(dir.path));
}

TEST(CommandLineEndToEnd, UsageErrorsSayOneLineThenTheUsageAndCreateNothing) {
  TempDir dir;
  const std::vector<std::vector<std::string>> refused = {
      {"--bogus"}, {"frobnicate"}, {"job"}, {"scan", "TOOLONGNAME"}, {"convert", "CD", "--letter", "??"},
  };
  for (const auto& args : refused) {
    CommandRun r = run_velmora(args, {{"VELMORA", dir.path.string()}}, dir.path);
    EXPECT_EQ(r.status, 64) << args.front();
    EXPECT_EQ(r.out, "");
    ASSERT_TRUE(r.err.starts_with("velmora: ")) << r.err;
    // Everything after the first line end must be the usage and nothing else, which holds the
    // complaint to one line. With no line end at all, npos + 1 wraps round to 0 and the whole
    // text, complaint included, is compared.
    EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), cli::usage_text()) << r.err;
    EXPECT_EQ(r.sanitizer_reports, "");
  }
  EXPECT_TRUE(empty_dir(dir.path));
}

TEST(CommandLineEndToEnd, AHomeUnderTildeWithoutHomeIsAUsageError) {
  TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"job", "MYCD"}, {"scan", "MYCD"}, {"shelf", dir.path.string()}}) {
    const CommandRun r = run_velmora(args, {{"VELMORA", "~/x"}, {"HOME", ""}}, dir.path);
    EXPECT_EQ(r.status, 64) << args.front();
    EXPECT_EQ(r.out, "");
    // The whole of standard error is compared: this error shares status 64 with the refused
    // arguments above, but no usage follows it.
    EXPECT_EQ(r.err, "velmora: VELMORA is ~/x, but HOME is not set to say where ~ is\n");
    EXPECT_EQ(r.sanitizer_reports, "");
  }
  EXPECT_TRUE(empty_dir(dir.path));
  // With ~ replaced by the empty HOME, ~/x would become /x, outside the folder checked above. The
  // machine must have no /x of its own.
  EXPECT_FALSE(std::filesystem::exists("/x"));
}

TEST(CommandLineEndToEnd, AFailedWriteToStandardOutputIsAFailureSaidInOneLine) {
  // SIGPIPE is ignored, so the program sees the failed write and says so in
  // its status and on standard error instead of dying of the signal.
  struct Case {
    Stdout out;
    std::string reason;
  };
  TempDir disc;
  disc.write("GAMES/FILES.BBS", "GAME.ZIP  4  A game\r\n");
  disc.write("GAMES/GAME.ZIP", "data");
  for (const Case& c : {Case{Stdout::closed_pipe, "broken pipe"}, Case{Stdout::full, "no space left on device"},
                        Case{Stdout::closed, "not open for writing"}}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-V"}, {"job", "MYCD", "-q", "--disc", disc.path.string()},
          {"shelf", "-q", "MYCD=" + disc.path.string()}}) {
      SCOPED_TRACE(c.reason + ", " + args.front());
      // A new home for each of the 12 runs (3 states of standard output times 4 command lines), so
      // that no run finds files of an earlier one.
      TempDir dir;
      const CommandRun r = run_velmora(args, {{"VELMORA", dir.path.string()}}, dir.path, c.out);
      EXPECT_EQ(r.status, 2) << r.err;
      EXPECT_EQ(r.err, "velmora: standard output could not be written: " + c.reason + "\n");
      EXPECT_EQ(r.sanitizer_reports, "");
    }
  }
}

}  // namespace
}  // namespace vlm::test
