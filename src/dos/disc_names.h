#pragma once
// Names a DOS program does not find on a disc that has them under other
// names: a mastering tool that turned 00-INDEX.TXT into the primary name
// 00_INDEX.TXT kept the first as the file's Joliet name.
#include <string>
#include <string_view>

namespace vlm::dos {

// For a DOS path that names no file, the name its last component stands
// for under the drive's other names (a CD-ROM image's Joliet names,
// ignoring case): the name a DOS program finds the file by; "" when there
// is none. Reads the other names of that one directory only.
std::string name_behind(std::string_view dos_path);

}  // namespace vlm::dos
