// The arguments of `velmora shelf`: discs and options in any order, and
// what is refused before anything runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/command/command_line.h"

namespace vlm::cli {
namespace {

// The words start at the command, "shelf", with no program name before it. Taking a vector lets
// each test write its command line as a braced list.
Arguments parse(std::vector<std::string> args) { return parse_arguments(args); }

TEST(ShelfArguments, DiscsAndOptionsInAnyOrder) {
  // Values come both as the next word and after "=", and discs stand between options. The bare
  // "--" ends the options, so "--odd.iso" after it is a disc although it starts with dashes.
  Arguments a = parse({"shelf", "-j", "4", "cds/simtel.iso", "--letter=e", "GARBO=cds/g", "--length-column", "auto",
                       "--date-stamps=strip", "--fresh", "--", "--odd.iso"});
  ASSERT_EQ(a.what, Arguments::What::shelf) << a.error;
  const ShelfRequest& s = a.shelf;
  // An assertion that stops the test, since the indexes below would read past the end of a shorter
  // list.
  ASSERT_EQ(s.discs.size(), 3u);
  // Without NAME= the CD name comes from the path: "cds/simtel.iso" loses its folder and extension
  // and is put in capitals, giving SIMTEL.
  EXPECT_EQ(s.discs[0].cd, "SIMTEL");
  EXPECT_EQ(s.discs[1].cd, "GARBO");
  EXPECT_EQ(s.discs[1].path, "cds/g");
  EXPECT_EQ(s.discs[2].path, "--odd.iso");
  EXPECT_EQ(s.discs[2].cd, "--ODD");
  EXPECT_EQ(s.jobs, 4u);
  // The letter is normalised: "e" gains its capital and its colon.
  EXPECT_EQ(s.letter, "E:");
  // "auto" leaves the optional empty, just as when the option is not given at all.
  EXPECT_FALSE(s.length_column.has_value());
  // Comparing the optional itself with false tells "strip" from "auto": an empty optional does not
  // equal false.
  EXPECT_EQ(s.keep_date_stamps, false);
  EXPECT_TRUE(s.fresh);
  EXPECT_FALSE(s.quiet);

  // Here the job count is attached to its option, "-j8", without a space or "=".
  Arguments defaults = parse({"shelf", "a.iso", "-j8", "--quiet", "--length-column=no", "--date-stamps", "keep"});
  ASSERT_EQ(defaults.what, Arguments::What::shelf) << defaults.error;
  EXPECT_EQ(defaults.shelf.jobs, 8u);
  EXPECT_EQ(defaults.shelf.length_column, false);
  EXPECT_EQ(defaults.shelf.keep_date_stamps, true);
  EXPECT_FALSE(defaults.shelf.letter.has_value());
  EXPECT_TRUE(defaults.shelf.quiet);

  Arguments dialect = parse({"shelf", "a.iso", "--continuations", "join", "--descr-name=files.pcb"});
  ASSERT_EQ(dialect.what, Arguments::What::shelf) << dialect.error;
  EXPECT_TRUE(dialect.shelf.join_continuations);
  // The description file's name is put in capitals too.
  EXPECT_EQ(dialect.shelf.descr_name, "FILES.PCB");

  Arguments plain = parse({"shelf", "a.iso", "--jobs", "2"});
  EXPECT_EQ(plain.shelf.jobs, 2u);
  EXPECT_FALSE(plain.shelf.join_continuations);
  EXPECT_FALSE(plain.shelf.descr_name);
  EXPECT_FALSE(plain.shelf.length_column.has_value());
  EXPECT_FALSE(plain.shelf.keep_date_stamps.has_value());
  EXPECT_FALSE(plain.shelf.fresh);
  // Help is answered even when a valid disc comes before it.
  EXPECT_EQ(parse({"shelf", "a.iso", "--help"}).what, Arguments::What::help);
}

TEST(ShelfArguments, RefusalsSayWhat) {
  // Each case pairs a command line with its whole error text. In the clash of names,
  // "a/simtel.iso" and "b/simtel" both come down to SIMTEL, as folder and extension do not count.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"shelf"}, "shelf needs at least one disc"},
      {{"shelf", "-j"}, "-j needs a value"},
      {{"shelf", "a.iso", "-j", "0"}, "-j takes a number of discs from 1 to 9999, not '0'"},
      {{"shelf", "a.iso", "-j", "many"}, "-j takes a number of discs from 1 to 9999, not 'many'"},
      {{"shelf", "a.iso", "-j", "12345"}, "-j takes a number of discs from 1 to 9999, not '12345'"},
      {{"shelf", "a.iso", "--length-column", "maybe"}, "--length-column takes yes, no or auto, not 'maybe'"},
      {{"shelf", "a.iso", "--date-stamps=yes"}, "--date-stamps takes keep, strip or auto, not 'yes'"},
      {{"shelf", "a.iso", "--letter", "5"}, "--letter takes a drive letter such as D:, not '5'"},
      {{"shelf", "a.iso", "--fresh=yes"}, "--fresh takes no value"},
      {{"shelf", "a.iso", "--disc", "b"}, "unknown option '--disc': shelf takes the discs as arguments"},
      {{"shelf", "a.iso", "--script", "X.BBS"}, "unknown option '--script'"},
      {{"shelf", "a.iso", "-x"}, "unknown option '-x'"},
      {{"shelf", "a/simtel.iso", "b/simtel"},
       "the discs 'a/simtel.iso' and 'b/simtel' both have the CD name SIMTEL; give one of them another as NAME=PATH"},
      {{"shelf", "my disc.iso"},
       "the disc 'my disc.iso' gives the CD name 'MY DISC', which holds characters a DOS file name cannot hold; "
       "give it as NAME=my disc.iso"},
  };
  for (const auto& [args, error] : cases) {
    const Arguments a = parse(args);
    // The last word labels a failure; the loop goes on to the other cases.
    EXPECT_EQ(a.what, Arguments::What::usage_error) << args.back();
    EXPECT_EQ(a.error, error);
  }
}

}  // namespace
}  // namespace vlm::cli
