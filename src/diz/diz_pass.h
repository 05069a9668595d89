#pragma once
// Descriptions taken from the archives of a disc during its scan. Every
// directory the scan lists, and every one whose unlisted archives carry a
// description, gets a description file of its own in a folder of the home:
// the disc's own description file first, byte for byte, then a line per
// unlisted archive that holds a description. The directory file, rewritten
// into the alternate form afterwards, names these files, so the conversion
// reads them instead of the disc's.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "diz/diz_report.h"
#include "scan/directory_scan.h"

namespace vlm::diz {

// The folder of the home the description files of a disc lie in,
// "DIZ\<cd>", as the alternate form names them by a path relative to the
// home; its files are xxx<k>.yyy.
std::string diz_folder(std::string_view cd);

struct DizPassJob {
  std::string cd;
  std::string descr_name;
  // Whether the lines of a directory carry a length column, given its
  // description file's bytes (nothing for a directory without one) and the
  // directory to look the true lengths up in.
  std::function<bool(const std::optional<std::string>& list, dos::Directory& dir)> length_column;
  DizLimits limits;
};

class DizPass final : public ScanVisitor {
 public:
  DizPass(DizPassJob job, DizReport& report);

  // Makes the folder and removes the description files an earlier pass
  // left there; false (reported) when the folder cannot be had.
  bool prepare();
  bool visit(dos::Directory& dir, const std::string& path, bool described, int number) override;
  // The alternate field "  DIZ\<cd>\xxx<k>.yyy" the rewrite adds.
  std::size_t line_growth() const override;

  // A description file could not be read or written.
  bool failed() const { return failed_; }
  // Directories listed for their archives alone, and lines taken from archives.
  std::size_t directories_added() const { return added_; }
  std::size_t lines_added() const { return lines_; }

 private:
  DizPassJob job_;
  DizReport& report_;
  std::string folder_;
  bool failed_ = false;
  std::size_t added_ = 0;
  std::size_t lines_ = 0;
};

}  // namespace vlm::diz
