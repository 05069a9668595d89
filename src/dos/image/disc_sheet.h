#pragma once
// What kind of disc description a host file holds, told by its content
// alone: a CUE sheet or a cdrdao TOC file (text naming the files that hold
// the tracks), an NRG image (its footer), or none of them, when it may be a
// plain or raw-sector image.
#include <cstdint>
#include <string>

namespace vlm::dos {

struct DiscSheet {
  // `unsound`: a sheet or NRG image libcdio's readers could not take safely
  // (more than 99 tracks, lines past their buffers, chunks that do not hold
  // together).
  enum class Kind { none, cue, toc, nrg, unsound };
  Kind kind = Kind::none;
  // A CUE sheet's first FILE, as written: libcdio parses the sheet but
  // reads its data from the BIN named like the sheet, so this is the file
  // it is given under that name.
  std::string data_file;
};

DiscSheet examine_disc_file(int fd, std::int64_t size);

}  // namespace vlm::dos
