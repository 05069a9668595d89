/*
 * Finds the drive by the path's letter and passes it the rest; a path without a drive or with a
 * NUL gives "".
 */
#include "dos/disc_names.h"

#include "dos/internal/drive.h"
#include "dos/internal/drive_table.h"
#include "dos/internal/host_names.h"

namespace vlm::dos {

std::string name_behind(std::string_view dos_path) {
  if (!detail::names_drive(dos_path) || dos_path.find('\0') != std::string_view::npos) return {};
  Drive* drive = detail::find_drive(dos_path[0]);
  return drive == nullptr ? std::string() : drive->name_behind(dos_path.substr(2));
}

}  // namespace vlm::dos
