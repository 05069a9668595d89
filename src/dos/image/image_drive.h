#pragma once
// The drive kind whose files are inside a CD-ROM image file.
#include <memory>
#include <string>

#include "dos/internal/drive.h"

namespace vlm::dos::detail {

std::unique_ptr<Drive> make_image_drive(std::string image_path);

}  // namespace vlm::dos::detail
