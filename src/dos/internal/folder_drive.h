#pragma once
// The drive kind whose files are the files of a host folder.
#include <memory>
#include <string>

#include "dos/internal/drive.h"

namespace vlm::dos::detail {

std::unique_ptr<Drive> make_folder_drive(std::string host_dir);

}  // namespace vlm::dos::detail
