#pragma once
// The conversion run: directory file to script file, log and collected list.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion_report.h"
#include "dos/directory.h"
#include "scan/directory_file.h"
#include "settings/job_outcome.h"

namespace vlm {

// What one run works on: the CD, the two options of the converter screen and
// the folders of the directory settings.
struct ConversionJob {
  std::string cd;
  int date_stamps_mode = 0;  // 1: a leading date stamp is cut from each description
  int filelength_mode = 1;   // 1: a length field follows the file name and is skipped
  // Decided for each description file from its own lines instead (the mode
  // above is then not used).
  bool auto_length_column = false;
  bool auto_date_stamps = false;
  // A line that begins with a blank or a tab continues the entry above it.
  bool join_continuations = false;
  std::string home_dir;      // where <cd>.DAT lies
  std::string cdrom_drive;
  std::string script_dir;    // script file and <cd>.ALL
  std::string log_dir;       // <cd>.LOG
  std::string descr_name;    // the description file of each directory
  // Files the script file must never be, whatever its name: the settings files.
  std::vector<std::string> settings_files;
  // The script file and the list are replaced by the conversion instead of
  // appended to, once it has finished; a run that does not finish leaves
  // them as they were.
  bool replace_outputs = false;
};

// A job on `cd` with the folders of the current directory settings.
ConversionJob conversion_job(std::string_view cd, int date_stamps_mode, int filelength_mode);

// Whether a line of the directory file names a directory to convert: it has
// a number and, in the alternate form, a description file path.
bool names_directory(const DirLine& line, bool alternate);
// The directory a line names on the CD drive, and the description file read
// for it: the directory's own, or the alternate one the line names.
std::string directory_path(const ConversionJob& job, const DirLine& line);
std::string description_path(const ConversionJob& job, const DirLine& line, bool alternate);

// Runs the conversion, telling `report` what happens.
JobOutcome convert_cd(const ConversionJob& job, ConversionReport& report);

namespace detail {
class ConversionRun;
}  // namespace detail

// The conversion fed its directories one at a time by the walk that writes
// the directory file, each held open as the walk listed it, so the disc is
// walked once for both; what it writes is what convert_cd writes from that
// directory file once it is whole. Left without end() (an exception, a
// termination signal), it rolls back as convert_cd does.
class StreamedConversion {
 public:
  StreamedConversion(const ConversionJob& job, ConversionReport& report);
  ~StreamedConversion();
  StreamedConversion(const StreamedConversion&) = delete;
  StreamedConversion& operator=(const StreamedConversion&) = delete;

  // Opens the outputs for a directory file with this header: false when
  // the run ended there (end() tells how).
  bool begin(const DirHeader& header);
  // A line of the directory file, as split from it, and its directory;
  // `description`, when given, is what opening the directory's description
  // file by its plain name in `dir` gave, taken instead of opening it again.
  void directory(const DirLine& line, dos::Directory& dir, dos::File* description = nullptr);
  // The end of the run, as convert_cd ends it.
  JobOutcome end();
  // The directory file did not come to be: nothing of the run stays, its
  // log included, as if it had never begun.
  void abandon();

 private:
  std::unique_ptr<detail::ConversionRun> run_;
  bool begun_ = false;
  std::optional<JobOutcome> ended_;
};

// How many directory lines of the job's <cd>.DAT the run would take up, read
// the way the run reads them, so a progress display can show what remains;
// nothing when the file does not open.
std::optional<int> count_directory_lines(const ConversionJob& job);

// The message of an entry whose file is not on the CD, as shown and logged.
std::string missing_file_message(std::string_view file_name);
// The same into `out`, replacing what it held (its capacity is reused: a disc
// that lost files says it for each of them).
void missing_file_message(std::string& out, std::string_view file_name);


}  // namespace vlm
