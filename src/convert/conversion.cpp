#include "convert/conversion.h"

#include <array>
#include <memory>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion_log.h"
#include "convert/conversion_outputs.h"
#include "convert/description_entries.h"
#include "convert/dialect_decision.h"
#include "convert/entry_line.h"
#include "convert/script_format.h"
#include "dos/append_journal.h"
#include "dos/directory.h"
#include "dos/files.h"
#include "dos/held_directories.h"
#include "dos/kept_files.h"
#include "dos/paths.h"
#include "platform/platform.h"
#include "scan/directory_file.h"
#include "settings/app_state.h"
#include "settings/dir_settings.h"
#include "text/text.h"

namespace vlm {

namespace {

// The text of a piece up to a NUL byte, where a C string would end.
void cut_at_nul(std::string& text) { text.resize(until_nul(text).size()); }

CalendarTime now() { return platform().local_time(); }

// directory_path() and description_path() into `out`, reusing its capacity;
// `dir_path` is the line's directory_path().
void directory_path(std::string& out, const ConversionJob& job, const DirLine& line) {
  join_dos_path(out, job.cdrom_drive, line.path);
}

void description_path(std::string& out, const ConversionJob& job, const DirLine& line, bool alternate,
                      std::string_view dir_path) {
  if (alternate) {
    out.assign(line.descr_path);
  } else {
    join_dos_path(out, dir_path, job.descr_name);
  }
}

// The header of an open directory file: whether its lines are in the
// alternate form, and the script file it names.
DirHeader read_header(dos::File& dir_file) {
  std::string header_line;
  if (!dir_file.read_line(header_line, dir_header_limit)) header_line.clear();
  cut_at_nul(header_line);
  return split_dir_header(header_line);
}

// The next directory line the run takes up; false at the end of the file.
bool next_dir_line(dos::File& dir_file, bool alternate, std::string& buffer, DirLine& line,
                   ConversionReport* report) {
  while (dir_file.read_line(buffer, dir_line_limit)) {
    if (report) {
      platform().poll();
      report->tick();
    }
    cut_at_nul(buffer);
    line = split_dir_line(buffer, alternate);
    if (names_directory(line, alternate)) return true;
  }
  return false;
}

// The description files the lines of an alternate directory file name, read
// ahead from a second reading of it.
std::vector<std::string> alternate_descr_paths(const std::string& dir_file_path) {
  std::vector<std::string> paths;
  dos::File dat = dos::open(dir_file_path, dos::Mode::read);
  if (!dat) return paths;
  read_header(dat);
  std::string buffer;
  DirLine line;
  while (next_dir_line(dat, true, buffer, line, nullptr)) paths.push_back(line.descr_path);
  return paths;
}

}  // namespace

namespace detail {

class ConversionRun {
 public:
  ConversionRun(const ConversionJob& job, ConversionReport& report) : job_(job), report_(report) {}

  // An exception (a termination signal) that leaves the run leaves nothing
  // of it appended: the output set rolls back as it goes.
  JobOutcome run();

  // The run fed by a walk (see StreamedConversion): nothing when the
  // outputs are open and the directories may follow, else how it ended.
  std::optional<JobOutcome> begin_streamed(const DirHeader& header);
  void streamed_directory(const DirLine& line, dos::Directory& dir, dos::File* description);
  JobOutcome end_streamed() { return finish(); }
  void abandon() { outputs_.abandon(); }

 private:
  // The log, the list and the log's head; how the run ended when it cannot
  // go on.
  std::optional<JobOutcome> open_outputs();
  // The script file the header names, and the appends begun.
  std::optional<JobOutcome> open_script_file(const DirHeader& header);
  // What follows the last directory.
  JobOutcome finish();
  JobOutcome aborted() { return {JobEnd::aborted, skipped_}; }
  // Opens the script file `name` unless it is one of the run's own files.
  bool open_script(const std::string& name);
  void put(Output& out, std::string_view bytes) { outputs_.put(out, bytes); }
  void log(std::string_view bytes) { outputs_.put_log(bytes); }
  void log_tail(std::string_view bytes) { outputs_.put_log_tail(bytes); }
  void read_failed(const std::string& path, const dos::File& file) { outputs_.read_failed(path, file.read_failure()); }
  // Tells the report and the log what was repaired, one line each.
  void log_repairs(std::vector<std::string>& lines);
  // A directory whose description file is held until its options are
  // decided.
  struct BufferedDirectory {
    bool described = false;  // its description file opened
    dos::Failure open_failure;  // why not
    std::string descr_path, tag, dir_path, number;
    DescriptionEntries entries;
    bool read_failed = false;
    dos::Failure read_failure;  // why
    std::optional<DialectChoice> choice;  // nothing: the disc's majority
  };

  // `walked`: the directory, held open by the walk that listed it, and
  // `opened` what the walk's open of its description file gave, if it
  // opened it.
  void convert_directory(const DirLine& line, dos::Directory* walked = nullptr, dos::File* opened = nullptr);
  void convert_entries(dos::File& descr, dos::Directory& dir, const std::string& dir_path,
                       const std::string& number);
  // Whether a description file's options are settled only once it is read
  // whole (decided from its lines, or continuations joined).
  bool buffered_per_file() const {
    return job_.auto_length_column || job_.auto_date_stamps || job_.join_continuations;
  }
  void buffer_directory(dos::File& descr, dos::Directory& dir, BufferedDirectory& held);
  // The options for a file whose own lines decided `choice`, or nothing.
  std::optional<DialectChoice> file_choice(const DescriptionEntries& entries) const;
  void write_buffered(const BufferedDirectory& held);
  // Writes the directories held for the disc's majority, in their order.
  void write_waiting();
  void skip_directory(const std::string& descr_path, const dos::Failure& failure);
  // The directory's header in the script file and the log.
  void begin_directory(const std::string& tag, const std::string& dir_path);
  void skip_entry(std::string_view file_name, const dos::Failure& failure);
  void write_entry(std::string_view file_name, std::int64_t length, std::string_view description,
                   const std::string& number);
  // The length of a file an entry names, on the CD: nothing when it is not there.
  dos::Result<std::int64_t> true_length(dos::Directory& dir, const std::string& dir_path, std::string_view name);
  // The description file of a directory held open (the plain name of the
  // settings in it; `opened` when the walk opened it so), else by its path.
  // A walk's open that failed is the conversion's own failure to open it.
  dos::File open_description(dos::Directory& dir, const std::string& descr_path, dos::File* opened);
  // Nothing to convert after a failed open: log why and end the run with
  // that failure instead of success.
  JobOutcome end_without_conversion(const std::string& path, std::string_view what,
                                    const std::optional<dos::Failure>& reason);
  JobOutcome end_run();

  const ConversionJob& job_;
  ConversionReport& report_;
  bool alternate_ = false;
  bool skipped_ = false;
  bool converting_ = false;  // the script file is open and may take entries
  bool cdrom_on_drive_ = false;  // the CD-ROM setting names a drive of the table
  OutputSet outputs_;
  dos::File dir_file_;
  std::string dir_file_path_;
  struct EntryBuffers {
    std::string piece, clipped, data_path, entry_line, list_line, log_line;
  } buffers_;
  // What each directory builds, kept for the next one's.
  struct DirectoryBuffers {
    std::string dir_path, descr_path, tag, header;
  } dir_buffers_;
  // The directories of the lines, held open along the line converted last.
  dos::HeldDirectories held_{job_.cdrom_drive};
  BufferedDirectory current_;
  // From the first description file that could not decide for itself on,
  // every directory waits for the end of the disc, so the script file keeps
  // the directory file's order.
  std::vector<BufferedDirectory> waiting_;
  DiscDialects disc_;
  OptionTally tally_;
  std::string joined_;  // a description with its continuations
  std::vector<std::string> repairs_;  // what was put right, until it is logged
  bool streamed_ = false;
};

}  // namespace detail

namespace {

using Run = detail::ConversionRun;

}  // namespace

bool Run::open_script(const std::string& name) {
  // A name from the header must not lead out of the script directory.
  if (!is_plain_file_name(name)) return false;
  if (!open_for_append(outputs_.script)) return false;
  // Appending to the directory file being read, its rewrite, the log, the
  // list or a settings file would destroy it, whatever name it goes by.
  if (is_own_file(job_, outputs_.script.file, {outputs_.log.path, outputs_.list.path})) {
    outputs_.script.file = dos::File();
    return false;
  }
  return outputs_.script.file.length() >= 0;
}

void Run::log_repairs(std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    report_.repaired(line);
    log(" " + line + " \r\n");
  }
  lines.clear();
}

std::optional<JobOutcome> Run::open_outputs() {
  // What a run that was killed left in the working folders is put right
  // first: the appends it did not finish, and its temporary files.
  repairs_ = dos::repair_interrupted_appends(job_.script_dir);
  for (const std::string* dir : {&job_.script_dir, &job_.log_dir, &job_.home_dir}) {
    dos::remove_leftover_temporaries(*dir);
  }

  outputs_.log.path = working_file_path(job_.log_dir, job_.cd, WorkingFile::log);
  if (!outputs_.open_log() && report_.open_failed(OpenFailure::log_file, outputs_.log.path, outputs_.log.refused) ==
                                     OpenAnswer::abort) {
    return aborted();
  }

  outputs_.list.path = working_file_path(job_.script_dir, job_.cd, WorkingFile::list);
  if (open_for_append(outputs_.list)) {
    // A list that is one of the run's own files would be replaced with it.
    if (job_.replace_outputs && is_own_file(job_, outputs_.list.file, {outputs_.log.path})) outputs_.list.file = dos::File();
    if (outputs_.list.file && outputs_.list.file.length() < 0) outputs_.list.file = dos::File();
    if (outputs_.list.file) outputs_.take_list();
  }
  if (!outputs_.list.file && outputs_.list.held_elsewhere) report_.held_elsewhere(outputs_.list.path);
  if (!outputs_.list.file && report_.open_failed(OpenFailure::list_file, outputs_.list.path, outputs_.list.refused) ==
                                        OpenAnswer::abort) {
    outputs_.close_log();
    return aborted();
  }

  // The lines of the log's head are few and short, so the room kept for the
  // tail takes them as well: a disk full from the start still gets a log
  // that says what happened.
  log_tail(log_title);
  log_tail(format_log_line(log_date_label, format_log_date(now())));
  log_repairs(repairs_);
  return std::nullopt;
}

JobOutcome Run::run() {
  if (std::optional<JobOutcome> ended = open_outputs()) return *ended;
  dir_file_path_ = working_file_path(job_.home_dir, job_.cd, WorkingFile::directory);
  dir_file_ = dos::open(dir_file_path_, dos::Mode::read);
  if (!dir_file_) {
    const dos::Failure why = dir_file_.open_failure();
    if (report_.open_failed(OpenFailure::directory_file, dir_file_path_, why) == OpenAnswer::abort) {
      log_tail(format_abort_tail(now(), dir_file_path_));
      outputs_.close_log();
      return aborted();
    }
    return end_without_conversion(dir_file_path_, "could not open file", why);
  }
  log_tail(format_log_line(log_dir_file_label, dir_file_path_));

  const DirHeader header = read_header(dir_file_);
  if (std::optional<JobOutcome> ended = open_script_file(header)) return *ended;

  std::string buffer;
  DirLine dir_line;
  while (!outputs_.stop && next_dir_line(dir_file_, alternate_, buffer, dir_line, &report_)) {
    convert_directory(dir_line);
  }
  return finish();
}

std::optional<JobOutcome> Run::begin_streamed(const DirHeader& header) {
  streamed_ = true;
  if (std::optional<JobOutcome> ended = open_outputs()) return ended;
  // The directory file is the one the walk is writing; it is named as if
  // read, since what is converted is what it lists.
  dir_file_path_ = working_file_path(job_.home_dir, job_.cd, WorkingFile::directory);
  log_tail(format_log_line(log_dir_file_label, dir_file_path_));
  return open_script_file(header);
}

void Run::streamed_directory(const DirLine& line, dos::Directory& dir, dos::File* description) {
  if (!converting_ || outputs_.stop || !names_directory(line, alternate_)) return;
  report_.tick();
  convert_directory(line, &dir, description);
}

std::optional<JobOutcome> Run::open_script_file(const DirHeader& header) {
  alternate_ = header.alternate;
  outputs_.script.path = join_dos_path(job_.script_dir, header.script_name);
  report_.script_file(outputs_.script.path, header.script_name);

  // Nothing is appended before the journal is on the disk; a journal that
  // cannot be made counts as a script file that cannot be created.
  std::string refused = outputs_.script.path;
  bool opened = open_script(header.script_name);
  std::optional<dos::Failure> why = outputs_.script.refused;
  if (opened && !outputs_.begin_appends(repairs_)) {
    why.reset();
    refused = outputs_.journal_path().empty() ? outputs_.script.path + std::string(dos::journal_suffix)
                                              : outputs_.journal_path();
    outputs_.script.file = dos::File();
    opened = false;
  }
  log_repairs(repairs_);
  if (!opened) {
    if (outputs_.script.held_elsewhere && refused == outputs_.script.path) report_.held_elsewhere(refused);
    if (report_.open_failed(OpenFailure::script_file, refused, why) == OpenAnswer::abort) {
      dir_file_.close();
      log_tail(format_abort_tail(now(), refused));
      outputs_.close_log();
      return aborted();
    }
    return end_without_conversion(refused, "could not create file", why);
  }
  converting_ = true;
  report_.script_opened();
  cdrom_on_drive_ = dos::on_table_drive(job_.cdrom_drive);
  // A CD-ROM image drive keeps the description files from its passes over
  // the image, so reading them one after another costs no pass apiece. A
  // walk that feeds the run has made that choice for its own pass.
  if (!streamed_) {
    dos::keep_contents_of(job_.descr_name,
                          alternate_ ? alternate_descr_paths(dir_file_path_) : std::vector<std::string>());
  }

  log_tail(format_log_line(log_script_label, outputs_.script.path));
  log_tail(format_log_line(log_start_label, format_log_time(now())));
  log_tail(log_errors_heading);
  return std::nullopt;
}

JobOutcome Run::finish() {
  write_waiting();
  if (dir_file_.failed()) read_failed(dir_file_path_, dir_file_);
  if (job_.auto_length_column || job_.auto_date_stamps) {
    tally_.length_decided = job_.auto_length_column;
    tally_.dates_decided = job_.auto_date_stamps;
    report_.options_decided(tally_);
  }
  return end_run();
}

void Run::convert_directory(const DirLine& line, dos::Directory* walked, dos::File* opened) {
  std::string& dir_path = dir_buffers_.dir_path;
  std::string& descr_path = dir_buffers_.descr_path;
  directory_path(dir_path, job_, line);
  description_path(descr_path, job_, line, alternate_, dir_path);

  // The directory is held open for the lookups of its files; on a CD-ROM
  // setting that names no drive of the drive table nothing is found.
  dos::Directory none;
  dos::Directory* held = !cdrom_on_drive_ ? nullptr : walked != nullptr ? walked : held_.open(line.path, dir_path);
  dos::Directory& dir = held != nullptr ? *held : none;
  dos::File descr = open_description(dir, descr_path, opened);
  if (!descr) {
    if (waiting_.empty()) {
      skip_directory(descr_path, descr.open_failure());
    } else {
      BufferedDirectory missing;
      missing.descr_path = descr_path;
      missing.open_failure = descr.open_failure();
      waiting_.push_back(std::move(missing));
    }
    return;
  }

  std::string& tag = dir_buffers_.tag;
  directory_tag(tag, line.number);
  if (buffered_per_file()) {
    current_.described = true;
    current_.descr_path = descr_path;
    current_.tag = tag;
    current_.dir_path = dir_path;
    current_.number = line.number;
    buffer_directory(descr, dir, current_);
    if (current_.choice && waiting_.empty()) {
      write_buffered(current_);
    } else {
      waiting_.push_back(std::move(current_));
      current_ = BufferedDirectory();
    }
    return;
  }

  begin_directory(tag, dir_path);
  if (outputs_.stop) return;
  convert_entries(descr, dir, dir_path, line.number);
  if (descr.failed()) read_failed(descr_path, descr);
}

void Run::skip_directory(const std::string& descr_path, const dos::Failure& failure) {
  skipped_ = true;
  report_.skipped(SkipReason::description_file_missing, descr_path, failure);
  log(" ERROR File " + descr_path + " doesn't exist skip directory \r\n");
}

void Run::begin_directory(const std::string& tag, const std::string& dir_path) {
  report_.directory(tag, dir_path);
  std::string& header = dir_buffers_.header;
  directory_header(header, tag, dir_path);
  put(outputs_.script, header);
  if (outputs_.stop) return;
  log(header);
}

void Run::buffer_directory(dos::File& descr, dos::Directory& dir, BufferedDirectory& held) {
  held.entries.clear(job_.auto_length_column || job_.auto_date_stamps);
  std::string& piece = buffers_.piece;
  while (descr.read_line(piece, descr_piece_limit)) {
    platform().poll();
    report_.tick();
    held.entries.add(piece, job_.join_continuations,
                     [&](std::string_view name) { return true_length(dir, held.dir_path, name); });
  }
  held.read_failed = descr.failed();
  held.read_failure = descr.read_failure();
  held.choice = file_choice(held.entries);
  if (held.choice && (job_.auto_length_column || job_.auto_date_stamps)) disc_.decided(*held.choice);
}

std::optional<DialectChoice> Run::file_choice(const DescriptionEntries& entries) const {
  const DialectChoice fixed{job_.filelength_mode != 0, job_.date_stamps_mode != 0};
  if (!job_.auto_length_column && !job_.auto_date_stamps) return fixed;
  std::optional<DialectChoice> choice =
      entries.choice(job_.auto_length_column ? std::nullopt : std::optional<bool>(fixed.length_column));
  if (choice && !job_.auto_date_stamps) choice->strip_dates = fixed.strip_dates;
  return choice;
}

void Run::write_waiting() {
  DialectChoice majority = disc_.majority();
  if (!job_.auto_length_column) majority.length_column = job_.filelength_mode != 0;
  if (!job_.auto_date_stamps) majority.strip_dates = job_.date_stamps_mode != 0;
  for (BufferedDirectory& held : waiting_) {
    if (outputs_.stop) break;
    if (!held.described) {
      skip_directory(held.descr_path, held.open_failure);
      continue;
    }
    if (!held.choice) held.choice = majority;
    write_buffered(held);
  }
  waiting_.clear();
}

void Run::write_buffered(const BufferedDirectory& held) {
  const DialectChoice choice = held.choice.value_or(DialectChoice{});
  ++tally_.files;
  if (choice.length_column) ++tally_.length_column;
  if (choice.strip_dates) ++tally_.strip_dates;
  begin_directory(held.tag, held.dir_path);
  if (outputs_.stop) return;
  const DescriptionEntries& entries = held.entries;
  for (const DescriptionEntries::Entry& e : entries.entries()) {
    // The file was read whole before; a signal is still taken at once.
    platform().poll();
    const EntryView entry = entries.view(e, choice.strip_dates ? 1 : 0, choice.length_column ? 1 : 0);
    if (e.length < 0) {
      skip_entry(entry.file_name, e.failure);
      continue;
    }
    std::string_view description = entry.description;
    if (const std::string_view joined = entries.joined(e); !joined.empty()) {
      join_description(joined_, description, joined, entry.file_name.size());
      description = joined_;
    }
    write_entry(entry.file_name, e.length, description, held.number);
    if (outputs_.stop) return;
  }
  if (held.read_failed) outputs_.read_failed(held.descr_path, held.read_failure);
}

dos::File Run::open_description(dos::Directory& dir, const std::string& descr_path, dos::File* opened) {
  if (alternate_) return dos::open(descr_path, dos::Mode::read);
  if (!cdrom_on_drive_) return dos::File();
  if (dir && is_plain_file_name(job_.descr_name)) {
    if (opened != nullptr) return std::move(*opened);
    return dir.open_read(job_.descr_name);
  }
  return dos::open(descr_path, dos::Mode::read);
}

void Run::convert_entries(dos::File& descr, dos::Directory& dir, const std::string& dir_path,
                          const std::string& number) {
  // Kept across entries so that their capacity is reused: the fields are
  // views into the piece, and every text is built in place.
  std::string& piece = buffers_.piece;
  std::string& clip_buffer = buffers_.clipped;
  while (!outputs_.stop && descr.read_line(piece, descr_piece_limit)) {
    platform().poll();
    report_.tick();
    const std::string_view clipped = clip_piece(piece, clip_buffer);
    const std::optional<EntryView> entry = split_entry_view(clipped, job_.date_stamps_mode, job_.filelength_mode);
    if (!entry) continue;
    const dos::Result<std::int64_t> length = true_length(dir, dir_path, entry->file_name);
    if (!length) {
      skip_entry(entry->file_name, length.failure());
      continue;
    }
    write_entry(entry->file_name, *length, entry->description, number);
  }
}

dos::Result<std::int64_t> Run::true_length(dos::Directory& dir, const std::string& dir_path,
                                           std::string_view name) {
  // Only a file of the directory itself, on a drive, is looked for.
  if (!is_plain_file_name(name) || !cdrom_on_drive_) return dos::Failure{};
  if (dir) return dir.file_length(name);
  join_dos_path(buffers_.data_path, dir_path, name);
  return dos::regular_file_length(buffers_.data_path);
}

void Run::skip_entry(std::string_view file_name, const dos::Failure& failure) {
  skipped_ = true;
  const std::string name(file_name);
  report_.skipped(can_name_a_file(name) ? SkipReason::data_file_missing : SkipReason::not_a_file_name, name,
                  failure);
  // The log says it as of any file that is not there.
  std::string& line = buffers_.log_line;
  missing_file_message(line, name);
  line += "\r\n";
  log(line);
}

void Run::write_entry(std::string_view file_name, std::int64_t length, std::string_view description,
                      const std::string& number) {
  std::string& entry_line = buffers_.entry_line;
  std::string& list_line = buffers_.list_line;
  std::array<char, 24> digits{};
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), length);
  const std::string_view length_text(digits.data(), static_cast<std::size_t>(written.ptr - digits.data()));
  format_entry_line(entry_line, file_name, length_text, description);
  // The report shows the line without its line end.
  report_.entry({file_name, length, description, std::string_view(entry_line).substr(0, entry_line.size() - 2)});
  put(outputs_.script, entry_line);
  if (outputs_.stop) return;
  format_list_line(list_line, number, file_name, length_text, description);
  put(outputs_.list, list_line);
}

JobOutcome Run::end_without_conversion(const std::string& path, std::string_view what,
                                       const std::optional<dos::Failure>& reason) {
  outputs_.failure = RunFailure{std::string(what), path, false, reason};
  log_tail(format_log_line(log_start_label, format_log_time(now())));
  log_tail(log_errors_heading);
  log_tail("ERROR could not open file " + path + "\r\n");
  return end_run();
}

JobOutcome Run::end_run() {
  outputs_.finish(converting_, job_.replace_outputs);
  converting_ = false;
  dir_file_.close();

  report_.finished(outputs_.failure);
  return {outputs_.failure ? JobEnd::failed : JobEnd::finished, skipped_};
}

ConversionJob conversion_job(std::string_view cd, int date_stamps_mode, int filelength_mode) {
  ConversionJob job;
  job.cd = std::string(cd);
  job.date_stamps_mode = date_stamps_mode;
  job.filelength_mode = filelength_mode;
  job.home_dir = directory_file_home();
  job.cdrom_drive = slot_text(dir_settings.cdrom_drive);
  job.script_dir = slot_text(dir_settings.script_dir);
  job.log_dir = slot_text(dir_settings.log_dir);
  job.descr_name = slot_text(dir_settings.descr_name);
  for (const std::string* path : {&colour_ini_path, &dirs_ini_path}) {
    if (!path->empty()) job.settings_files.push_back(*path);
  }
  return job;
}

bool names_directory(const DirLine& line, bool alternate) {
  return !line.number.empty() && !(alternate && line.descr_path.empty());
}

std::string directory_path(const ConversionJob& job, const DirLine& line) {
  std::string out;
  directory_path(out, job, line);
  return out;
}

std::string description_path(const ConversionJob& job, const DirLine& line, bool alternate) {
  std::string out;
  description_path(out, job, line, alternate, directory_path(job, line));
  return out;
}

JobOutcome convert_cd(const ConversionJob& job, ConversionReport& report) {
  // A handler here has the stack unwound to it whatever is thrown, even
  // where nothing above catches it, so the run's outputs roll back.
  try {
    Run run(job, report);
    return run.run();
  } catch (...) {
    throw;
  }
}

StreamedConversion::StreamedConversion(const ConversionJob& job, ConversionReport& report)
    : run_(std::make_unique<detail::ConversionRun>(job, report)) {}

StreamedConversion::~StreamedConversion() = default;

bool StreamedConversion::begin(const DirHeader& header) {
  if (!run_ || begun_) return false;
  begun_ = true;
  ended_ = run_->begin_streamed(header);
  return !ended_;
}

void StreamedConversion::directory(const DirLine& line, dos::Directory& dir, dos::File* description) {
  if (run_ && begun_ && !ended_) run_->streamed_directory(line, dir, description);
}

JobOutcome StreamedConversion::end() {
  if (!run_ || !begun_) {
    run_.reset();
    return {JobEnd::aborted, false};
  }
  if (!ended_) ended_ = run_->end_streamed();
  run_.reset();
  return *ended_;
}

void StreamedConversion::abandon() {
  if (!run_) return;
  if (begun_ && !ended_) run_->abandon();
  run_.reset();
}

std::optional<int> count_directory_lines(const ConversionJob& job) {
  dos::File dir_file = dos::open(working_file_path(job.home_dir, job.cd, WorkingFile::directory),
                                 dos::Mode::read);
  if (!dir_file) return std::nullopt;
  const bool alternate = read_header(dir_file).alternate;
  std::string buffer;
  DirLine line;
  int count = 0;
  while (next_dir_line(dir_file, alternate, buffer, line, nullptr)) ++count;
  return count;
}

std::string missing_file_message(std::string_view file_name) {
  std::string out;
  missing_file_message(out, file_name);
  return out;
}

void missing_file_message(std::string& out, std::string_view file_name) {
  out.assign(" ERROR File ");
  out += file_name;
  out += " doesn't exist on CD, skip file ";
}

}  // namespace vlm
