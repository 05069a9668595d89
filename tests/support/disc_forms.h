#pragma once
// The other forms a CD-ROM image comes in, made at test time from a plain
// ISO 9660 image: raw 2352-byte sectors as a CD-ROM drive reads them (sync,
// header, and for MODE2 form 1 the subheader, around each 2048-byte block;
// EDC and ECC left zero, which no reader of images checks), and the text
// files that describe a disc's tracks.
#include <cstdint>
#include <filesystem>
#include <string>

namespace vlm::test {

enum class RawMode {
  mode1,        // MODE1/2352
  mode2_form1,  // MODE2/2352, every sector form 1
};

// The ISO image's blocks as raw sectors, after `lead_sectors` zero-filled
// audio sectors (0 for a data-only disc); false when either file fails.
bool write_raw_sectors(const std::filesystem::path& iso, const std::filesystem::path& bin, RawMode mode,
                       std::uint32_t lead_sectors = 0);

// A CUE sheet for a BIN written as above: its one FILE line names `bin_name`;
// with lead sectors, an audio track before the data track.
std::string cue_sheet(const std::string& bin_name, RawMode mode, std::uint32_t lead_sectors = 0);
// A cdrdao TOC file for a BIN written as above (no lead sectors).
std::string toc_file(const std::string& bin_name, RawMode mode);

// An NRG image of one MODE1/2352 track (track-at-once): the raw sectors,
// then the chunks that describe them (ETN2, END!) and the footer pointing
// at them. `chunks` replaces the chunks when given.
bool write_nrg(const std::filesystem::path& iso, const std::filesystem::path& nrg,
               const std::string* chunks = nullptr);
// The chunks write_nrg() writes for `sectors` raw sectors.
std::string nrg_chunks(std::uint64_t sectors);

}  // namespace vlm::test
