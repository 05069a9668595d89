#pragma once
// Descriptions taken from the archives of a disc during its scan. Every
// directory the scan lists, and every one whose unlisted archives carry a
// description, gets a description file of its own in a folder of the home:
// the disc's own description file first, byte for byte, then a line per
// unlisted archive that holds a description. The directory file, rewritten
// into the alternate form afterwards, names these files, so the conversion
// reads them instead of the disc's.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "convert/dialect_decision.h"
#include "diz/directory_diz.h"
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
  // Whether the archive lines carry the true length: one choice for every
  // directory, or nothing for the conversion's choice per description file
  // (its own lines, else the disc's majority), which the lines then follow.
  std::optional<bool> length_column;
  DizLimits limits;
};

class DizPass final : public ScanVisitor {
 public:
  DizPass(DizPassJob job, DizReport& report);

  // Makes the folder; false (reported) when it cannot be had.
  bool prepare();
  // After a walk that went through: writes the description files that
  // waited for the disc's majority, and removes those an earlier pass left
  // that this one did not write. The pass has failed() when any was not
  // written or removed.
  void finish();
  bool visit(dos::Directory& dir, const std::string& path, bool described, int number) override;
  bool would_list(dos::Directory& dir, const std::string& path) override;
  // The alternate field "  DIZ\<cd>\xxx<k>.yyy" the rewrite adds.
  std::size_t line_growth() const override;

  // A description file could not be read or written.
  bool failed() const { return failed_; }
  // Directories listed for their archives alone, and lines taken from archives.
  std::size_t directories_added() const { return added_; }
  std::size_t lines_added() const { return lines_; }

 private:
  // A directory's file as it will be written, with what the conversion will
  // look up to decide its options: the true lengths of the names its list
  // gives (nothing where not on the disc), by their upper-cased names.
  struct Held {
    int number = 0;
    std::optional<std::string> list;
    std::vector<ArchiveEntry> entries;
    std::map<std::string, std::optional<std::int64_t>> lengths;
  };
  std::string bytes_of(const Held& held, bool length_column) const;
  // What the conversion will decide for the file written with that choice.
  std::optional<DialectChoice> decision(const Held& held, bool length_column) const;
  void write(const Held& held, bool length_column);
  void remove_stale();

  DizPassJob job_;
  DizReport& report_;
  std::string folder_;
  // Files that decided for themselves, as the conversion counts them, and
  // the ones waiting for the disc's majority.
  DiscDialects disc_;
  std::vector<Held> waiting_;
  std::set<std::string> written_;  // the names of the files written, upper-cased
  bool failed_ = false;
  std::size_t added_ = 0;
  std::size_t lines_ = 0;
};

}  // namespace vlm::diz
