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

#include <vector>

struct DirectoryFiles {
  std::string dos_path;               // "D:\GAMES"
  std::optional<std::string> list;    // the description file's bytes, if any
  std::string_view descr_name;        // its name, never read as an archive
};

// An unlisted archive that describes itself.
struct ArchiveEntry {
  std::string name;     // as DOS shows it
  std::int64_t length;  // its true length
  std::string text;     // its description made one line, not yet cut
};

// The directory's unlisted archives that hold a description, in DOS name
// order; the others are told to `report`.
std::vector<ArchiveEntry> archive_entries(dos::Directory& dir, const DirectoryFiles& files, DizReport& report,
                                          const DizLimits& limits = {});

// Their entry lines, each ended by CR LF: the name, the true length when
// `length_column`, and the description cut to what the line holds,
// separated by one blank.
std::string archive_lines(const std::vector<ArchiveEntry>& entries, bool length_column);

// The line one archive gets; empty when its description is empty.
std::string archive_line(std::string_view name, std::int64_t length, bool length_column, std::string_view diz);

}  // namespace vlm::diz
