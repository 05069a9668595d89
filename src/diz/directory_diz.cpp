#include "diz/directory_diz.h"

#include <vector>

#include "convert/description_cut.h"
#include "diz/diz_text.h"
#include "diz/listed_names.h"
#include "scan/directory_file.h"

namespace vlm::diz {

namespace {

// What a line of a description file keeps whole in the conversion: 97
// characters before its line end.
constexpr std::size_t line_keep = 97;

}  // namespace

std::string archive_line(std::string_view name, std::int64_t length, bool length_column, std::string_view diz) {
  std::string line(name);
  line += ' ';
  if (length_column) {
    line += std::to_string(length);
    line += ' ';
  }
  // The description gets 96 characters less the name's, as a joined one
  // does; a length column's room comes off it as well, so the conversion
  // never cuts the line in the middle of a word.
  const std::size_t room = line.size() < line_keep ? line_keep - line.size() : 0;
  const std::string description = cut_description(diz_one_line(diz), room);
  if (description.empty()) return "";
  line += description;
  line += dir_line_end;
  return line;
}

std::vector<ArchiveEntry> archive_entries(dos::Directory& dir, const DirectoryFiles& files, DizReport& report,
                                          const DizLimits& limits) {
  const ListedNames listed(files.list ? std::string_view(*files.list) : std::string_view());
  const dos::FcbName descr = dos::fcb_form(files.descr_name);
  std::vector<ArchiveEntry> entries;
  std::vector<std::string> names;
  // Files only, hidden ones left out, in the byte order of their DOS names.
  dir.list_files(names);
  for (const std::string& name : names) {
    if (dos::fcb_form(name) == descr || listed.holds(name)) continue;
    dos::File file = dir.open_read(name);
    const std::string path = join_dos_path(files.dos_path, name);
    const std::int64_t length = file ? file.length() : -1;
    if (length < 0) {
      report.archive_failed(path, DizOutcome::unreadable);
      continue;
    }
    const DizRead read = read_diz(file, limits, length);
    if (read.outcome == DizOutcome::found) {
      std::string text = diz_one_line(read.text);
      if (!text.empty()) entries.push_back({name, length, std::move(text)});
    } else if (read.outcome != DizOutcome::none) {
      report.archive_failed(path, read.outcome);
    } else if (read.kind != ArchiveKind::none && !has_reader(read.kind)) {
      report.no_reader(path, read.kind);
    }
  }
  return entries;
}

std::string archive_lines(const std::vector<ArchiveEntry>& entries, bool length_column) {
  std::string lines;
  for (const ArchiveEntry& e : entries) lines += archive_line(e.name, e.length, length_column, e.text);
  return lines;
}

}  // namespace vlm::diz
