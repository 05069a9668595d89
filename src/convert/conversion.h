#pragma once
// The conversion run: directory file to script file, log and collected list.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion_report.h"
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
