#include "scan/alternate_rewrite.h"

#include <cstdint>

#include "dos/files.h"
#include "scan/directory_file.h"
#include "dos/replacement.h"

namespace vlm {

namespace {

// One whole line without its line end. A line longer than one piece of the
// rewrite's reads is joined from its pieces, so it is rewritten whole.
bool read_whole_line(dos::File& in, std::string& line) {
  std::string piece;
  if (!in.read_line(piece, dir_rewrite_limit)) return false;
  line = piece;
  while (!line.ends_with('\n') && in.read_line(piece, dir_rewrite_limit)) line += piece;
  line = std::string(cut_line_end(line));
  return true;
}

}  // namespace

RewriteJob rewrite_job(const std::string& cd, const std::string& alt_path) {
  return {cd, alt_path, directory_file_home()};
}

JobOutcome rewrite_alternate(const RewriteJob& job, RewriteReport& report) {
  const JobOutcome failed{JobEnd::failed, false};
  using Kind = RewriteFailure::Kind;
  if (job.alt_path.empty()) {
    report.failed({Kind::no_alternate_path, "", 0, std::nullopt});
    return failed;
  }
  const std::string dat_path = working_file_path(job.home_dir, job.cd, WorkingFile::directory);
  dos::File dat = dos::open(dat_path, dos::Mode::read);
  if (!dat) {
    report.failed({Kind::not_opened, dat_path, 0, dat.open_failure()});
    return failed;
  }
  const std::string tmp_path = working_file_path(job.home_dir, job.cd, WorkingFile::rewrite);
  // Until the .TMP is complete and closed the .DAT is not touched; on any
  // failure the .TMP goes and the .DAT stays as it was.
  dos::Replacement tmp(dat_path, tmp_path, false);
  if (!tmp.is_open()) {
    report.failed({Kind::not_created, tmp_path, 0, tmp.failure()});
    return failed;
  }
  // The .TMP goes with `tmp` on every return that did not commit it.
  auto give_up = [&](const RewriteFailure& failure) {
    report.failed(failure);
    return failed;
  };

  std::string line;
  if (!read_whole_line(dat, line)) {
    return give_up({dat.failed() ? Kind::not_read : Kind::empty, dat_path, 0, std::nullopt});
  }
  // The converter reads the header and the directory lines with fixed
  // limits and takes the rest of a longer line for a further directory line,
  // which could convert a directory that is not on the CD. Such a line is
  // never written.
  int line_number = 1;
  auto put_line = [&](const std::string& written, std::size_t read_limit) {
    if (written.size() + dir_line_end.size() > read_limit) return false;
    report.written(written);
    tmp.file().write(written + std::string(dir_line_end));
    ++line_number;
    return true;
  };
  if (!put_line(format_alternate_header(line), dir_header_limit)) {
    return give_up({Kind::line_too_long, dat_path, line_number, std::nullopt});
  }

  int k = 1;
  while (read_whole_line(dat, line)) {
    // The counter of the alternate names is 16 bits wide, as the scan's is.
    if (k > last_dir_number) return give_up({Kind::too_many_lines, dat_path, line_number, std::nullopt});
    if (!put_line(format_alternate_line(line, job.alt_path, k), dir_line_limit)) {
      return give_up({Kind::line_too_long, dat_path, line_number, std::nullopt});
    }
    ++k;
  }
  if (dat.failed()) return give_up({Kind::not_read, dat_path, 0, std::nullopt});
  dat.close();
  // One rename replaces the old file by the new one, so a failure leaves
  // one of them whole.
  switch (tmp.commit()) {
    case dos::Replacement::Commit::done:
      return {JobEnd::finished, false};
    case dos::Replacement::Commit::write_failed:
      report.failed({Kind::not_written, tmp_path, 0, tmp.failure()});
      return failed;
    case dos::Replacement::Commit::rename_failed:
      tmp.keep();
      report.failed({Kind::not_renamed, tmp_path, 0, tmp.failure()});
      return failed;
  }
  return failed;
}

}  // namespace vlm
