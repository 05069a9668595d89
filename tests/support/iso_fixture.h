#pragma once
// CD-ROM images made at test time with xorriso from fixture trees, and the
// primary ISO 9660 view of an image extracted to a host folder.
#include <filesystem>
#include <string>

namespace vlm::test {

enum class IsoFlavour {
  plain,        // ISO 9660 level 1 only
  rock_joliet,  // level 2 with Rock Ridge and Joliet names beside the primary ones
  lower_case,   // level 1 with the tree's lower-case letters kept, as some tools write
};

// Writes an image of `tree` to `image`; false when xorriso failed.
bool make_iso(const std::filesystem::path& tree, const std::filesystem::path& image, IsoFlavour flavour);

// Extracts the image's primary names and contents to `dir` (made writable,
// so that it can be removed again); false when xorriso failed.
bool extract_primary(const std::filesystem::path& image, const std::filesystem::path& dir);

}  // namespace vlm::test
