#pragma once
// A FILE_ID.DIZ as one description line: screen codes gone, its lines
// trimmed and joined. Bytes 128 to 255 are code page 437 and stay as they are.
#include <string>
#include <string_view>

namespace vlm::diz {

// The text of a DIZ made one line, not yet cut to a line's length:
// escape sequences (ESC [, parameter bytes, one final byte) removed, tabs
// made blanks, every other byte below 32 and 127 removed; the lines (ended
// by LF, CR LF or CR alone) trimmed of blanks, empty ones dropped, the rest
// joined by one blank, and every run of blanks made one.
std::string diz_one_line(std::string_view bytes);

}  // namespace vlm::diz
