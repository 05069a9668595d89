// CD names for the discs of a shelf.
#include "shell/shelf/shelf_discs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlm::shelf {
namespace {

// Checks how a disc argument becomes a CD name and a path, and what the user is told when it
// cannot. The first two tests call name_disc for one argument at a time and compare the result or
// the whole error text. The last calls name_discs for a list, where two names that come out equal
// are refused. Errors come back through the string passed in, next to an empty optional.
TEST(ShelfDiscs, NamesFromTheArgument) {
  struct Case {
    std::string argument;
    std::string cd;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"simtel.iso", "SIMTEL", "simtel.iso"},
      {"/cds/Garbo-1995.iso", "GARBO-19", "/cds/Garbo-1995.iso"},
      {"cds/hobbes/", "HOBBES", "cds/hobbes/"},
      {"cds/NOEXT", "NOEXT", "cds/NOEXT"},
      {"cica=/cds/disc1.iso", "CICA", "/cds/disc1.iso"},
      {"Two=cds/a=b.iso", "TWO", "cds/a=b.iso"},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<Disc> disc = name_disc(c.argument, error);
    // An empty optional must end the test here, since the next lines dereference it.
    ASSERT_TRUE(disc) << c.argument << ": " << error;
    EXPECT_EQ(disc->cd, c.cd) << c.argument;
    EXPECT_EQ(disc->path, c.path) << c.argument;
  }
}

// The bad name is quoted as it was derived, so each message shows the steps taken. For
// "cds/walnut.creek.iso" the folder and the last extension go, capitals follow and the cut to 8
// characters leaves WALNUT.C, whose dot is then refused. A name given before "=" is not cut:
// TOOLONGNAME is an error, while a long file name is shortened.
TEST(ShelfDiscs, RefusesNamesADosFileCannotHoldAndSaysWhichDisc) {
  struct Case {
    std::string argument;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"cds/my disc.iso",
       "the disc 'cds/my disc.iso' gives the CD name 'MY DISC', which holds characters a DOS file name "
       "cannot hold; give it as NAME=cds/my disc.iso"},
      {"cds/hobbes+.iso",
       "the disc 'cds/hobbes+.iso' gives the CD name 'HOBBES+', which holds characters a DOS file name "
       "cannot hold; give it as NAME=cds/hobbes+.iso"},
      {"cds/con.iso", "the disc 'cds/con.iso' gives the CD name CON, a DOS device name; give it as NAME=cds/con.iso"},
      {"/", "the disc '/' gives no CD name; give it as NAME=/"},
      {"cds/walnut.creek.iso",
       "the disc 'cds/walnut.creek.iso' gives the CD name 'WALNUT.C', which holds characters a DOS file "
       "name cannot hold; give it as NAME=cds/walnut.creek.iso"},
      // An "=" after a "/" belongs to the path, and no DOS name holds one.
      {"cds/a=b.iso",
       "the disc 'cds/a=b.iso' gives the CD name 'A=B', which holds characters a DOS file name cannot "
       "hold; give it as NAME=cds/a=b.iso"},
      {".", "the disc '.' gives the CD name '.', which holds characters a DOS file name cannot hold; "
            "give it as NAME=."},
      {"cds/caf\xC3\xA9.iso",
       "the disc 'cds/caf\xC3\xA9.iso' gives the CD name 'CAF\xC3\xA9', which holds characters a DOS file "
       "name cannot hold; give it as NAME=cds/caf\xC3\xA9.iso"},
      {"TOOLONGNAME=cds/a.iso", "the CD name 'TOOLONGNAME' of the disc 'cds/a.iso' must be 1 to 8 characters "
                                "of a DOS file name"},
      {"A.B=cds/a.iso", "the CD name 'A.B' of the disc 'cds/a.iso' must be 1 to 8 characters of a DOS file name"},
      {"NAME=", "the disc 'NAME=' names no image file or folder"},
      {"", "the disc '' names no image file or folder"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(name_disc(c.argument, error)) << c.argument;
    EXPECT_EQ(error, c.message);
  }
}

// Names are compared after they are derived, so "simtel.iso" and "SimTel.ISO" clash as SIMTEL
// although their paths differ.
TEST(ShelfDiscs, TwoDiscsWithOneNameAreRefusedWithTheWayOut) {
  std::string error;
  const std::vector<std::string> same = {"a/simtel.iso", "b/garbo", "c/SimTel.ISO"};
  EXPECT_FALSE(name_discs(same, error));
  EXPECT_EQ(error, "the discs 'a/simtel.iso' and 'c/SimTel.ISO' both have the CD name SIMTEL; "
                   "give one of them another as NAME=PATH");

  // The same list passes once the third disc has a name of its own, and the result keeps the order
  // of the arguments.
  const std::vector<std::string> given = {"a/simtel.iso", "b/garbo", "SIMTEL2=c/SimTel.ISO"};
  const auto discs = name_discs(given, error);
  ASSERT_TRUE(discs) << error;
  ASSERT_EQ(discs->size(), 3u);
  EXPECT_EQ((*discs)[2].cd, "SIMTEL2");
  EXPECT_EQ((*discs)[1].cd, "GARBO");

  // A name given by hand clashes as well.
  const std::vector<std::string> clash = {"GARBO=a/simtel.iso", "b/garbo"};
  // The string still belongs to the earlier calls, so the exact comparison below also shows that a
  // new message replaces the old text and is not added to it.
  EXPECT_FALSE(name_discs(clash, error));
  EXPECT_EQ(error, "the discs 'a/simtel.iso' and 'b/garbo' both have the CD name GARBO; "
                   "give one of them another as NAME=PATH");
}

}  // namespace
}  // namespace vlm::shelf
