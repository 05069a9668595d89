#pragma once
// The lines one directory gets from its archives' own descriptions: one per
// archive its description file does not list that holds a description, in
// DOS name order.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "diz/diz_report.h"
#include "dos/directory.h"

namespace vlm::diz {

struct DirectoryFiles {
  std::string dos_path;               // "D:\GAMES"
  std::optional<std::string> list;    // the description file's bytes, if any
  std::string_view descr_name;        // its name, never read as an archive
  bool length_column = false;         // lines carry the file's true length
};

// The entry lines, each ended by CR LF: the name, the true length when
// `length_column`, and the description made one line and cut to what the
// line holds, separated by one blank.
std::string archive_lines(dos::Directory& dir, const DirectoryFiles& files, DizReport& report,
                          const DizLimits& limits = {});

// The line one archive gets; empty when its description is empty.
std::string archive_line(std::string_view name, std::int64_t length, bool length_column, std::string_view diz);

}  // namespace vlm::diz
