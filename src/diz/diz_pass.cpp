#include "diz/diz_pass.h"

#include <algorithm>
#include <vector>

#include "diz/directory_diz.h"
#include "dos/search.h"
#include "scan/directory_file.h"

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
    if (!dos::make_directory(dir)) {
      report_.file_failed(dir);
      failed_ = true;
      return false;
    }
  }
  // The files of a pass over a disc with more directories would otherwise
  // outlive it; only the names the pass writes are touched.
  std::vector<std::string> old;
  dos::Search search;
  dos::FindEntry found;
  for (bool more = search.first(join_dos_path(folder_, "XXX*.YYY"), 0, found); more; more = search.next(found)) {
    old.push_back(found.name);
  }
  for (const std::string& name : old) {
    const std::string path = join_dos_path(folder_, name);
    if (!dos::remove(path)) {
      report_.file_failed(path);
      failed_ = true;
      return false;
    }
  }
  return true;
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
      report_.file_failed(join_dos_path(path, job_.descr_name));
      failed_ = true;
      files.list = std::string();
    }
  }
  files.length_column = job_.length_column ? job_.length_column(described ? files.list : std::nullopt, dir) : false;
  const std::string lines = archive_lines(dir, files, report_, job_.limits);
  if (!described && lines.empty()) return false;

  std::string bytes = files.list.value_or(std::string());
  // A description file whose last line has no line end would glue the
  // first line taken from an archive to it.
  if (!bytes.empty() && bytes.back() != '\n' && !lines.empty()) bytes += dir_line_end;
  bytes += lines;
  lines_ += static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
  if (!described) ++added_;

  const std::string out_path = join_dos_path(folder_, description_file_name(number));
  dos::File out = dos::open(out_path, dos::Mode::write);
  if (!out || !out.write(bytes) || !out.close()) {
    report_.file_failed(out_path);
    failed_ = true;
  }
  return true;
}

}  // namespace vlm::diz
