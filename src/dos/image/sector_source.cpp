#include "dos/image/sector_source.h"

#include <cdio/cdio.h>
#include <cdio/iso9660.h>
#include <cdio/logging.h>

#include <mutex>

namespace vlm::dos {

namespace {

void ignore_log(cdio_log_level_t, const char*) {}

// A raw-sector image's blocks through libiso9660, which knows the layout it
// found.
class IsoFileSource final : public SectorSource {
 public:
  explicit IsoFileSource(iso9660_t* iso) : iso_(iso) {}
  ~IsoFileSource() override { iso9660_close(iso_); }
  IsoFileSource(const IsoFileSource&) = delete;
  IsoFileSource& operator=(const IsoFileSource&) = delete;

  // Block by block: for a raw layout, iso9660_iso_seek_read reads its
  // blocks' worth of bytes in a row, frames and all.
  bool read(std::uint32_t lsn, std::uint32_t count, void* out) const override {
    auto* at = static_cast<unsigned char*>(out);
    for (std::uint32_t k = 0; k < count; ++k, at += ISO_BLOCKSIZE) {
      if (iso9660_iso_seek_read(iso_, at, static_cast<lsn_t>(lsn + k), 1) != ISO_BLOCKSIZE) return false;
    }
    return true;
  }

 private:
  iso9660_t* iso_;
};

// A track of a disc through libcdio, block numbers counted from the
// track's start.
class CdioTrackSource final : public SectorSource {
 public:
  CdioTrackSource(CdIo_t* cdio, lsn_t first, lsn_t last) : cdio_(cdio), first_(first), last_(last) {}
  ~CdioTrackSource() override { cdio_destroy(cdio_); }
  CdioTrackSource(const CdioTrackSource&) = delete;
  CdioTrackSource& operator=(const CdioTrackSource&) = delete;

  bool read(std::uint32_t lsn, std::uint32_t count, void* out) const override {
    if (count == 0) return true;
    const std::int64_t from = static_cast<std::int64_t>(first_) + lsn;
    if (from + count - 1 > last_) return false;
    // Block by block: libcdio's image drivers read a sector at a time.
    auto* at = static_cast<unsigned char*>(out);
    for (std::uint32_t k = 0; k < count; ++k, at += ISO_BLOCKSIZE) {
      if (cdio_read_data_sectors(cdio_, at, static_cast<lsn_t>(from + k), ISO_BLOCKSIZE, 1) != DRIVER_OP_SUCCESS) {
        return false;
      }
    }
    return true;
  }
  std::uint32_t blocks() const override { return static_cast<std::uint32_t>(last_ - first_ + 1); }

 private:
  CdIo_t* cdio_;
  lsn_t first_;
  lsn_t last_;
};

}  // namespace

void quiet_cdio_log() {
  static std::once_flag once;
  std::call_once(once, [] { cdio_log_set_handler(ignore_log); });
}

std::unique_ptr<SectorSource> open_iso_file(const std::string& path) {
  quiet_cdio_log();
  // The layouts libiso9660 tries put the volume descriptor at most 24
  // bytes into a raw sector.
  iso9660_t* iso = iso9660_open_fuzzy_ext(path.c_str(), ISO_EXTENSION_NONE, 24);
  if (iso == nullptr) return nullptr;
  return std::make_unique<IsoFileSource>(iso);
}

std::unique_ptr<SectorSource> open_cdio_disc(const std::string& path, CdioDriver driver, bool& audio_only) {
  quiet_cdio_log();
  audio_only = false;
  const driver_id_t id = driver == CdioDriver::cue ? DRIVER_BINCUE : driver == CdioDriver::toc ? DRIVER_CDRDAO : DRIVER_NRG;
  CdIo_t* cdio = cdio_open(path.c_str(), id);
  if (cdio == nullptr) return nullptr;
  const track_t first = cdio_get_first_track_num(cdio);
  const track_t count = cdio_get_num_tracks(cdio);
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
    cdio_destroy(cdio);
    return nullptr;
  }
  for (unsigned t = first; t < static_cast<unsigned>(first) + count && t <= CDIO_CD_MAX_TRACKS; ++t) {
    const auto track = static_cast<track_t>(t);
    const track_format_t format = cdio_get_track_format(cdio, track);
    if (format != TRACK_FORMAT_DATA && format != TRACK_FORMAT_XA) continue;
    const lsn_t start = cdio_get_track_lsn(cdio, track);
    const lsn_t last = cdio_get_track_last_lsn(cdio, track);
    if (start == CDIO_INVALID_LSN || last == CDIO_INVALID_LSN || start < 0 || last < start) break;
    return std::make_unique<CdioTrackSource>(cdio, start, last);
  }
  audio_only = true;
  for (unsigned t = first; t < static_cast<unsigned>(first) + count && t <= CDIO_CD_MAX_TRACKS; ++t) {
    if (cdio_get_track_format(cdio, static_cast<track_t>(t)) != TRACK_FORMAT_AUDIO) audio_only = false;
  }
  cdio_destroy(cdio);
  return nullptr;
}

}  // namespace vlm::dos
