#pragma once

namespace vlm {

int directory_setup();
int colour_setup();

}  // namespace vlm
