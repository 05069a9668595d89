/*
 * Builds the shelf's report as one string from the findings gathered per disc. Scan and conversion
 * reasons are first mapped to a Finding by finding_of, and that value is the index into the
 * titles, each disc's path lists and the totals alike. format_report writes a block per disc while
 * adding up the totals, then the totals table.
 */
#include "shell/shelf/shelf_report.h"

#include <algorithm>

namespace vlm::shelf {

namespace {

constexpr std::string_view line_end = "\r\n";
// In the order of the Finding enumerators, which index it. A title too few still compiles and
// leaves the last one empty.
constexpr std::array<std::string_view, finding_kinds> titles = {
    "directory names not 8.3 or device names",
    "paths too long",
    "links out of the disc",
    "links back into the disc",
    "files listed but missing",
    "description files missing",
    "directories that could not be read",
    "directories past number 32767",
    "files listed by names only Joliet gives",
    "archives damaged, cut short or encrypted",
    "archives with no reader",
    "lines whose name is not a file name",
};

// The totals' counts stand in one column, a blank after the longest title.
constexpr std::size_t title_width = [] {
  // The longest title has 40 characters, so the counts start after 41; a longer title moves the
  // column by itself.
  std::size_t widest = 0;
  for (std::string_view title : titles) widest = std::max(widest, title.size());
  return widest + 1;
}();

// Found only when archives are read; the totals name them only then.
bool archive_kind(std::size_t k) {
  return k == static_cast<std::size_t>(Finding::archive_failed) || k == static_cast<std::size_t>(Finding::no_reader);
}

void add_line(std::string& out, std::string_view text) {
  out += text;
  out += line_end;
}

std::string padded(std::string_view text, std::size_t width) {
  std::string out(text);
  // Text already at the width or past it is kept whole, with no blank added.
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

void add_disc(std::string& out, const DiscFindings& disc) {
  add_line(out, padded(disc.cd, 10) + disc.source);
  for (const std::string& option : disc.options) add_line(out, "  " + option);
  // Options are not findings: a disc that has only options still gets the "nothing" line.
  bool any = false;
  if (!disc.failure.empty()) {
    add_line(out, "  not converted: " + disc.failure);
    any = true;
  }
  for (std::size_t k = 0; k < finding_kinds; ++k) {
    const std::vector<std::string>& paths = disc.found[k];
    if (paths.empty()) continue;
    any = true;
    add_line(out, "  " + std::string(titles[k]) + ": " + std::to_string(paths.size()));
    // The count above is the full one: with 8 such names the line says 8 and three paths follow.
    // Other kinds list every path.
    const bool few = k == static_cast<std::size_t>(Finding::other_name);
    for (std::size_t i = 0; i < paths.size() && (!few || i < other_names_shown); ++i) add_line(out, "    " + paths[i]);
  }
  if (!any) add_line(out, "  nothing");
  add_line(out, "");
}

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new reason; the return after it serves values outside the enumeration.
Finding finding_of(ScanSkip why) {
  switch (why) {
    case ScanSkip::path_too_long: return Finding::path_too_long;
    case ScanSkip::loop: return Finding::link_back;
    case ScanSkip::link_out: return Finding::link_out;
    case ScanSkip::unreadable: return Finding::unreadable;
    case ScanSkip::description_unreadable: return Finding::description_missing;
    case ScanSkip::counter_full: return Finding::past_counter;
  }
  return Finding::path_too_long;
}

Finding finding_of(SkipReason why) {
  switch (why) {
    case SkipReason::description_file_missing: return Finding::description_missing;
    case SkipReason::data_file_missing: return Finding::file_missing;
    case SkipReason::not_a_file_name: return Finding::not_a_file_name;
  }
  return Finding::file_missing;
}

// The index is not checked, so f must be one of the enumerators.
std::string_view finding_title(Finding f) { return titles[static_cast<std::size_t>(f)]; }

std::string format_report(const std::vector<DiscFindings>& discs) {
  std::string out;
  add_line(out, "What a DOS BBS could not open on this shelf");
  add_line(out, "");
  std::array<std::size_t, finding_kinds> totals{};
  std::size_t failed = 0;
  for (const DiscFindings& disc : discs) {
    add_disc(out, disc);
    if (!disc.failure.empty()) ++failed;
    // Adds the full number of paths, including names the disc's block left out.
    for (std::size_t k = 0; k < finding_kinds; ++k) totals[k] += disc.found[k].size();
  }
  add_line(out, "Total: " + std::to_string(discs.size()) + (discs.size() == 1 ? " disc, " : " discs, ") +
                    std::to_string(failed) + " not converted");
  for (std::size_t k = 0; k < finding_kinds; ++k) {
    // Names behind other names are a note on the discs that have them, as
    // are the archives of a pass over them.
    if (k == static_cast<std::size_t>(Finding::other_name) && totals[k] == 0) continue;
    if (archive_kind(k) && totals[k] == 0) continue;
    // The remaining kinds keep their row even when the count is 0.
    add_line(out, "  " + padded(titles[k], title_width) + std::to_string(totals[k]));
  }
  return out;
}

}  // namespace vlm::shelf
