/*
 * Turns image creation and extraction into xorriso command lines run by the shell; their output is
 * thrown away, so the exit status alone decides success.
 */
#include "support/iso_fixture.h"

#include <cstdlib>

namespace vlm::test {

namespace {

std::string quoted(const std::filesystem::path& p) {
  std::string out = "'";
  for (char c : p.string()) {
    if (c == '\'') {
      // A quote cannot be escaped inside single quotes: this closes the string, adds an escaped
      // quote and reopens it, so a'b becomes 'a'\''b'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

bool make_iso(const std::filesystem::path& tree, const std::filesystem::path& image, IsoFlavour flavour) {
  const std::string options = flavour == IsoFlavour::plain        ? "--norock -iso-level 1"
                              : flavour == IsoFlavour::lower_case ? "--norock -iso-level 1 -allow-lowercase"
                                                                  : "-R -J -iso-level 2";
  return run("xorriso -as mkisofs " + options + " -o " + quoted(image) + " " + quoted(tree));
}

bool extract_primary(const std::filesystem::path& image, const std::filesystem::path& dir) {
  // A failed extraction skips the chmod, and either one failing gives false.
  return run("xorriso -osirrox on -read_fs ecma119 -indev " + quoted(image) + " -extract / " + quoted(dir)) &&
         run("chmod -R u+w " + quoted(dir));
}

}  // namespace vlm::test
