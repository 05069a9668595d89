#pragma once
// DOS paths ("D:\GAMES\FILES.BBS") on the host: resolved through the drive
// table in the home directory, each component matched case-insensitively.
#include <optional>
#include <string>
#include <string_view>

namespace vlm::dos {

// Root for relative paths and for the drive table "drives/". Must be set
// before any other call (the entry point sets it to home_path).
void set_home(const std::string& host_dir);
const std::string& home();

// Host location of a DOS path, or nothing when it cannot name one (a drive
// without an entry, an empty path). Components that match nothing are kept
// as written, so the result can name a file still to be created.
std::optional<std::string> resolve(std::string_view dos_path);

// Whether a DOS path starts with the letter of a drive the drive table has
// (its drives/ entry, or one bound in code), as the CD-ROM setting must.
bool on_table_drive(std::string_view dos_path);

// Forget every cached directory listing (done at every wait for a key).
void drop_listing_cache();

}  // namespace vlm::dos
