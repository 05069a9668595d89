#pragma once
// Files whose contents a CD-ROM image drive keeps from its passes over the
// image, since a conversion reads them one after another: fetching each of
// them alone would take a pass over the whole image apiece.
#include <string>
#include <string_view>
#include <vector>

namespace vlm::dos {

// Every file with this name (the description files, e.g. "FILES.BBS"), and
// the files these DOS paths name (the ones an alternate directory file
// lists). Replaces the choice made before; images indexed already follow it
// from their next pass.
void keep_contents_of(std::string_view file_name, const std::vector<std::string>& dos_paths);

}  // namespace vlm::dos
