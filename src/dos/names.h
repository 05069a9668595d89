#pragma once
// DOS 8.3 names and search patterns.
#include <array>
#include <string_view>

namespace vlm::dos {

// Whether an upper-cased name is one a DOS program can open: 1 to 8
// characters, optionally a point and 1 to 3 more, of letters, digits, codes
// 128 to 255 and ! # $ % & ' ( ) - @ ^ _ ` { } ~, and not a device name.
bool valid_dos_name(std::string_view name);
// valid_dos_name() of the name upper-cased, without making the upper-cased
// copy.
bool valid_once_upper_cased(std::string_view name);
// Whether the part of a name before its point is a DOS device name (CON,
// AUX, PRN, NUL, COM1 to COM4, LPT1 to LPT3), which opens the device instead.
bool is_device_name(std::string_view base);

// A name or pattern in the 11-character directory form: name and extension
// padded with blanks, "*" filling the rest of its field with "?".
using FcbName = std::array<char, 11>;
FcbName fcb_form(std::string_view name_or_pattern);

// Whether an upper-cased name matches a pattern the way a DOS search
// compares them: "?" matches any character of the padded field, so "*."
// matches the names without extension and "*.*" every name.
bool pattern_matches(std::string_view pattern, std::string_view name);

}  // namespace vlm::dos
