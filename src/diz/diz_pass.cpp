#include "diz/diz_pass.h"

#include <algorithm>
#include <vector>

#include "diz/directory_diz.h"
#include "dos/append_journal.h"
#include "dos/replacement.h"
#include "dos/search.h"
#include "scan/directory_file.h"
#include "text/text.h"

namespace vlm::diz {

namespace {

// A whole file as bytes; nothing when it cannot be read.
std::optional<std::string> read_whole(dos::File& file) {
  std::string bytes;
  char buffer[16 * 1024];
  for (;;) {
    const std::size_t got = file.read(buffer, sizeof buffer);
    bytes.append(buffer, got);
    if (got < sizeof buffer) break;
  }
  if (file.failed()) return std::nullopt;
  return bytes;
}

std::string description_file_name(int number) { return "xxx" + std::to_string(number) + ".yyy"; }

}  // namespace

std::string diz_folder(std::string_view cd) {
  std::string folder = "DIZ\\";
  folder += cd;
  return folder;
}

DizPass::DizPass(DizPassJob job, DizReport& report)
    : job_(std::move(job)), report_(report), folder_(diz_folder(job_.cd)) {}

std::size_t DizPass::line_growth() const {
  // Five digits hold every number the directory counter hands out.
  return 2 + join_dos_path(folder_, description_file_name(99999)).size();
}

bool DizPass::prepare() {
  for (const std::string& dir : {std::string("DIZ"), folder_}) {
    if (const dos::Status made = dos::make_directory(dir); !made) {
      report_.file_failed(dir, DizReport::FileStep::make_folder, made.failure());
      failed_ = true;
      return false;
    }
  }
  // What a killed pass was writing when it died.
  dos::remove_leftover_temporaries(folder_);
  return true;
}

void DizPass::remove_stale() {
  // The files of a pass over a disc with more directories would otherwise
  // outlive it; only the names the pass writes are touched. They go only
  // once the walk is over: a scan that fails (no disc in the drive) keeps
  // the older directory file, which still names them.
  std::vector<std::string> stale;
  dos::Search search;
  dos::FindEntry found;
  for (bool more = search.first(join_dos_path(folder_, "XXX*.YYY"), 0, found); more; more = search.next(found)) {
    if (!written_.contains(found.name)) stale.push_back(found.name);
  }
  for (const std::string& name : stale) {
    const std::string path = join_dos_path(folder_, name);
    if (const dos::Status removed = dos::remove(path); !removed) {
      report_.file_failed(path, DizReport::FileStep::remove, removed.failure());
      failed_ = true;
      return;
    }
  }
}

bool DizPass::visit(dos::Directory& dir, const std::string& path, bool described, int number) {
  DirectoryFiles files;
  files.dos_path = path;
  files.descr_name = job_.descr_name;
  if (described) {
    dos::File list = dir.open_read(job_.descr_name);
    if (list) files.list = read_whole(list);
    if (!files.list) {
      // Its description is lost to the conversion unless the run stops here.
      report_.file_failed(join_dos_path(path, job_.descr_name), DizReport::FileStep::read,
                          list ? std::nullopt : std::optional<dos::Failure>(list.open_failure()));
      failed_ = true;
      files.list = std::string();
    }
  }
  Held held;
  held.number = number;
  held.entries = archive_entries(dir, files, report_, job_.limits);
  if (!described && held.entries.empty()) return false;
  held.list = std::move(files.list);
  lines_ += held.entries.size();
  if (!described) ++added_;
  if (job_.length_column) {
    write(held, *job_.length_column);
    return true;
  }
  // The list's own lines decide as the conversion judges them; lines that
  // follow their choice leave it as it was.
  std::optional<DialectChoice> own;
  if (held.list) {
    own = decide_dialect(*held.list, [&](std::string_view name) {
      std::optional<std::int64_t> length = dir.file_length(name).optional();
      held.lengths[upper_cased(name)] = length;
      return length;
    });
  }
  if (!own) {
    waiting_.push_back(std::move(held));
    return true;
  }
  disc_.decided(decision(held, own->length_column).value_or(*own));
  write(held, own->length_column);
  return true;
}

bool DizPass::would_list(dos::Directory& dir, const std::string& path) {
  DirectoryFiles files;
  files.dos_path = path;
  files.descr_name = job_.descr_name;
  return !archive_entries(dir, files, report_, job_.limits).empty();
}

void DizPass::finish() {
  // A waiting file takes the disc's majority unless the lines it gets make
  // it decide for itself, then it follows what it decides; the files that
  // decide so count towards the majority too, so it is settled twice.
  DialectChoice majority = disc_.majority();
  std::vector<bool> chosen(waiting_.size(), majority.length_column);
  for (int round = 0; round < 2; ++round) {
    DiscDialects all = disc_;
    for (std::size_t i = 0; i < waiting_.size(); ++i) {
      bool length = majority.length_column;
      std::optional<DialectChoice> decided = decision(waiting_[i], length);
      if (decided && decided->length_column != length) {
        const std::optional<DialectChoice> other = decision(waiting_[i], !length);
        if (other && other->length_column == !length) {
          length = !length;
          decided = other;
        }
      }
      chosen[i] = length;
      if (decided) all.decided(*decided);
    }
    const DialectChoice settled = all.majority();
    if (settled.length_column == majority.length_column) break;
    majority = settled;
  }
  for (std::size_t i = 0; i < waiting_.size(); ++i) write(waiting_[i], chosen[i]);
  waiting_.clear();
  remove_stale();
}

std::string DizPass::bytes_of(const Held& held, bool length_column) const {
  const std::string lines = archive_lines(held.entries, length_column);
  std::string bytes = held.list.value_or(std::string());
  // A description file whose last line has no line end would glue the
  // first line taken from an archive to it.
  if (!bytes.empty() && bytes.back() != '\n' && !lines.empty()) bytes += dir_line_end;
  bytes += lines;
  return bytes;
}

std::optional<DialectChoice> DizPass::decision(const Held& held, bool length_column) const {
  return decide_dialect(bytes_of(held, length_column), [&held](std::string_view name) -> std::optional<std::int64_t> {
    const std::string upper = upper_cased(name);
    if (const auto at = held.lengths.find(upper); at != held.lengths.end()) return at->second;
    for (const ArchiveEntry& e : held.entries) {
      if (e.name == upper) return e.length;
    }
    return std::nullopt;
  });
}

void DizPass::write(const Held& held, bool length_column) {
  const std::string name = description_file_name(held.number);
  written_.insert(upper_cased(name));
  const std::string out_path = join_dos_path(folder_, name);
  // Put in place only when whole. No in-place fallback: the folder is the
  // pass's own, and one that refuses a new file refuses this one as well.
  dos::Replacement out(out_path, false);
  if (out.is_open()) out.file().write(bytes_of(held, length_column));
  if (!out.is_open() || out.commit() != dos::Replacement::Commit::done) {
    report_.file_failed(out_path, DizReport::FileStep::write, out.failure());
    failed_ = true;
  }
}

}  // namespace vlm::diz
