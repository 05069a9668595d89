#pragma once
// The directory scanner and the alternate-description editor: the two
// working screens that write and rewrite the directory file <cd>.DAT.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dos/files.h"

namespace vlm {

int directory_scanner(std::string& cd_name);
int alternate_descriptions(std::string& cd_name);

// Longest path the walk builds.
constexpr std::size_t path_capacity = 250;

// `dir`, a backslash unless `dir` ends with one or `name` begins with one,
// then `name`; nothing when the result would be longer than path_capacity.
std::optional<std::string> join_path(std::string_view dir, std::string_view name);

// Walks the tree below `dir` and writes a directory line into `out` for every
// directory below it that holds the description file; `dir_number` is the
// number of the next line, shared by the whole walk.
void walk_directory(std::string_view dir, dos::File& out, std::int16_t& dir_number);

// The script-file name field at (row, col): 1 when a valid name was stored
// into `dest`, -1 when the field was left without typing (dest unchanged).
int edit_script_name(std::string& dest, int row, int col);

// Rewrites <cd>.DAT in home_dir into the alternate form with the description
// files xxx<k>.yyy in `alt_path`; reports failures on the message line.
void append_descriptions(const std::string& cd_name, const std::string& alt_path);

}  // namespace vlm
