#pragma once
// The two settings files, read and written byte for byte.
#include <array>
#include <cstdint>
#include <string>

#include "screen/color_scheme.h"
#include "settings/dir_settings.h"

namespace vlm {

using ColorBytes = std::array<std::uint8_t, color_scheme_bytes>;
using DirBytes = std::array<std::uint8_t, dir_settings_bytes>;

// Little-endian images of the records.
ColorBytes to_bytes(const ColorScheme& c);
DirBytes to_bytes(const DirSettings& d);
// Replace the record's leading `n` bytes from `bytes` (a short file keeps the rest).
void from_bytes(ColorScheme& c, const std::uint8_t* bytes, std::size_t n);
void from_bytes(DirSettings& d, const std::uint8_t* bytes, std::size_t n);

// How a refusal to create a settings file is said: as the DOS start-up
// says it, or with the host's reason after the file (the command line).
enum class RefusalWording { dos, with_reason };

// Start-up load: fills both records from their files or creates them.
// Returns 0, or the exit status (-1 colour file, -2 directory file) after
// printing the refusal.
int load_settings(RefusalWording wording = RefusalWording::dos);
// The directory record as load_settings() would fill it, from its file when
// there is one, else the defaults; creates nothing. For a check that must
// come before anything is written.
void peek_dir_settings();

// Writes a whole record to its file, all or nothing; false when it could not
// be written (the file keeps its old contents).
bool save_color_scheme();
bool save_dir_settings();

}  // namespace vlm
