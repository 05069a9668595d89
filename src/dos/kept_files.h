#pragma once
// Files whose contents a CD-ROM image drive keeps once read, since a scan
// and the conversion after it both read them: the description files and the
// files an alternate directory file names.
#include <string>
#include <string_view>
#include <vector>

namespace vlm::dos {

// Every file with this name (the description files, e.g. "FILES.BBS"), and
// the files these DOS paths name (the ones an alternate directory file
// lists). Replaces the choice made before; open images follow it from
// their next read.
void keep_contents_of(std::string_view file_name, const std::vector<std::string>& dos_paths);

}  // namespace vlm::dos
