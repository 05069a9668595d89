#pragma once
// The 2048-byte blocks of a CD-ROM's data track, whatever form its image
// has: libiso9660's reader of a plain or raw-sector image file, or a libcdio
// disc opened from a CUE sheet, TOC file or NRG image.
#include <cstdint>
#include <memory>
#include <string>

typedef struct _iso9660_s iso9660_t;
typedef struct _CdIo CdIo_t;

namespace vlm::dos {

class SectorSource {
 public:
  virtual ~SectorSource() = default;
  // Reads `count` blocks from block `lsn` of the data track; false unless
  // every byte was read.
  virtual bool read(std::uint32_t lsn, std::uint32_t count, void* out) const = 0;
  // Blocks the track holds, when the form tells it apart from the file's
  // size; 0 when only reading can tell.
  virtual std::uint32_t blocks() const { return 0; }
};

// Installs the quiet log handler for libcdio; libcdio's own ends the process
// on what it takes for a failed assertion. Called before any libcdio call.
void quiet_cdio_log();

// A plain or raw-sector image file, its sector layout found by
// iso9660_open_fuzzy_ext; nullptr when no ISO 9660 volume is found in any
// layout.
std::unique_ptr<SectorSource> open_iso_file(const std::string& path);

enum class CdioDriver { cue, toc, nrg };

// The first data track of a disc libcdio opens from `path` with one of its
// image drivers (each wants a name ending in .cue, .toc or .nrg); nullptr
// when libcdio cannot open it; `audio_only` set when it opens but holds no
// data track.
std::unique_ptr<SectorSource> open_cdio_disc(const std::string& path, CdioDriver driver, bool& audio_only);

}  // namespace vlm::dos
