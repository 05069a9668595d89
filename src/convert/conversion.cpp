#include "convert/conversion.h"

#include <array>
#include <cstdint>
#include <optional>

#include "convert/conversion_log.h"
#include "convert/entry_line.h"
#include "dos/files.h"
#include "platform/platform.h"
#include "scan/directory_file.h"
#include "screen/color_scheme.h"
#include "screen/menus.h"
#include "screen/panel.h"
#include "screen/primitives.h"
#include "screen/speaker.h"
#include "settings/dir_settings.h"

namespace vlm {

namespace {

// Message line: row 21 from column 13; 65 cells reach the frame.
constexpr int msg_row = 21;
constexpr int msg_col = 13;
constexpr std::size_t msg_width = 65;
constexpr std::size_t shown_path_max = 75;
constexpr std::size_t dir_field_width = 42;

void normal_colours() {
  set_fore(color_scheme.window_fore);
  set_back(color_scheme.window_back);
}

void warning_colours() {
  set_fore(color_scheme.warning_fore);
  set_back(color_scheme.warning_back);
}

void write_at(int row, int col, std::string_view text) {
  goto_rc(row, col);
  put_text(text);
}

void blanks_at(int row, int col, std::size_t count) { write_at(row, col, std::string(count, ' ')); }

void show_notice(std::string_view text) {
  set_fore(color_scheme.message_fore);
  set_back(color_scheme.message_back);
  beep(machine_speed.beep_length);
  write_at(msg_row, msg_col, text);
}

void show_error(std::string_view text) {
  warning_colours();
  beep(machine_speed.beep_length);
  write_at(msg_row, msg_col, text);
}

std::string join(std::string_view dir, std::string_view name) {
  std::string out(dir);
  out += '\\';
  out += name;
  return out;
}

// " ERROR <what> <path> " cut to the message line: a path too long keeps its
// end, where the file name is.
std::string fitted_error(std::string_view what, std::string_view path) {
  std::string head = " ERROR ";
  head += what;
  head += ' ';
  const std::size_t room = msg_width - head.size() - 1;
  if (path.size() > room) {
    head += "...";
    head += path.substr(path.size() - (room - 3));
  } else {
    head += path;
  }
  head += ' ';
  return head;
}

// The text of a piece up to a NUL byte, where a C string would end.
void cut_at_nul(std::string& text) { text.resize(until_nul(text).size()); }

CalendarTime now() { return platform().local_time(); }

// A file the run writes. After its first failed write nothing more goes to it.
struct Output {
  dos::File file;
  std::string path;
  bool failed = false;

  bool usable() const { return file.is_open() && !failed; }
};

class Run {
 public:
  Run(const std::string& cd, int date_stamps_mode, int filelength_mode)
      : cd_(cd), date_stamps_mode_(date_stamps_mode), filelength_mode_(filelength_mode) {}

  RunResult execute();

 private:
  // True when the operator chose Abort.
  bool prompt_aborts();
  void put(Output& out, std::string_view bytes);
  void log(std::string_view bytes) { put(log_, bytes); }
  void write_failed(Output& out);
  void read_failed(const std::string& path);
  void close_output(Output& out);
  void convert_directory(const DirLine& line);
  void convert_entries(dos::File& descr, const std::string& dir_path, const std::string& number);
  // Nothing to convert after a failed open: log why and end the run, showing
  // " ERROR <what> <path> " instead of success.
  RunResult end_without_conversion(const std::string& path, std::string_view what);
  RunResult end_run();

  std::string cd_;
  int date_stamps_mode_;
  int filelength_mode_;
  bool alternate_ = false;
  bool stop_ = false;  // the script file took a write failure
  Output log_, list_, script_;
  dos::File dir_file_;
  std::string dir_file_path_;
  std::string failure_;  // first failure, as shown at the end instead of success
};

bool Run::prompt_aborts() {
  const int choice = ask_continue_abort();
  if (choice == 0) {
    normal_colours();
    blanks_at(msg_row, msg_col, 62);
  }
  return choice == 1;
}

void Run::put(Output& out, std::string_view bytes) {
  if (!out.usable()) return;
  if (!out.file.write(bytes)) write_failed(out);
}

void Run::write_failed(Output& out) {
  if (out.failed) return;
  out.failed = true;
  std::string message = fitted_error("could not write file", out.path);
  if (failure_.empty()) failure_ = message;
  if (&out == &script_) stop_ = true;
  if (&out != &log_) {
    log(" ERROR could not write file " + out.path + " \r\n");
  }
}

void Run::read_failed(const std::string& path) {
  if (failure_.empty()) failure_ = fitted_error("could not read file", path);
  log(" ERROR could not read file " + path + " \r\n");
}

void Run::close_output(Output& out) {
  if (!out.file.is_open()) return;
  const bool written = !out.failed;
  if (!out.file.close() && written) write_failed(out);
}

RunResult Run::execute() {
  const std::string log_dir = slot_text(dir_settings.log_dir);
  const std::string script_dir = slot_text(dir_settings.script_dir);
  const std::string home_dir = slot_text(dir_settings.home_dir);

  log_.path = join(log_dir, cd_ + ".LOG");
  log_.file = dos::open(log_.path, dos::Mode::write);
  if (!log_.file) {
    show_error("ERROR  could not create file " + log_.path);
    if (prompt_aborts()) return RunResult::aborted;
  }

  list_.path = join(script_dir, cd_ + ".ALL");
  list_.file = dos::open(list_.path, dos::Mode::append);
  if (!list_.file) {
    show_error("ERROR  could not create file " + list_.path);
    if (prompt_aborts()) {
      log_.file.close();
      return RunResult::aborted;
    }
  }

  log(log_title);
  log(format_log_line(log_date_label, format_log_date(now())));

  dir_file_path_ = join(home_dir, cd_ + ".DAT");
  dir_file_ = dos::open(dir_file_path_, dos::Mode::read);
  if (!dir_file_) {
    show_error(" ERROR could not open file " + dir_file_path_ + " ");
    if (prompt_aborts()) {
      list_.file.close();
      log(format_abort_tail(now(), dir_file_path_));
      log_.file.close();
      return RunResult::aborted;
    }
    return end_without_conversion(dir_file_path_, "could not open file");
  }
  log(format_log_line(log_dir_file_label, dir_file_path_));

  std::string header_line;
  if (!dir_file_.read_line(header_line, dir_header_limit)) header_line.clear();
  cut_at_nul(header_line);
  const DirHeader header = split_dir_header(header_line);
  alternate_ = header.alternate;
  script_.path = join(script_dir, header.script_name);
  write_at(4, 26, script_.path);
  show_notice("        CREATE file " + header.script_name + "        ");
  pause();

  // A name from the header must not lead out of the script directory.
  if (is_plain_file_name(header.script_name)) {
    script_.file = dos::open(script_.path, dos::Mode::append);
  }
  if (!script_.file) {
    warning_colours();
    write_at(msg_row, msg_col, " ERROR could not create file " + script_.path + " ");
    if (prompt_aborts()) {
      list_.file.close();
      dir_file_.close();
      log(format_abort_tail(now(), script_.path));
      log_.file.close();
      return RunResult::aborted;
    }
    normal_colours();
    blanks_at(msg_row, msg_col, 42);
    return end_without_conversion(script_.path, "could not create file");
  }
  normal_colours();
  blanks_at(msg_row, msg_col, 42);

  log(format_log_line(log_script_label, script_.path));
  log(format_log_line(log_start_label, format_log_time(now())));
  log(log_errors_heading);

  std::string line;
  while (!stop_ && dir_file_.read_line(line, dir_line_limit)) {
    platform().poll();
    cut_at_nul(line);
    const DirLine dir_line = split_dir_line(line, alternate_);
    if (dir_line.number.empty() || (alternate_ && dir_line.descr_path.empty())) continue;
    convert_directory(dir_line);
  }
  if (dir_file_.failed()) read_failed(dir_file_path_);
  return end_run();
}

void Run::convert_directory(const DirLine& line) {
  const std::string dir_path = join(slot_text(dir_settings.cdrom_drive), line.path);
  const std::string descr_path =
      alternate_ ? line.descr_path : join(dir_path, slot_text(dir_settings.descr_name));

  dos::File descr = dos::open(descr_path, dos::Mode::read);
  if (!descr) {
    blanks_at(msg_row, msg_col, 62);
    show_error(" ERROR Script-File doesn't exist skip directory ");
    normal_colours();
    log(" ERROR File " + descr_path + " doesn't exist skip directory \r\n");
    return;
  }

  const std::string tag = "(TR_CDDIR)  " + line.number;
  blanks_at(7, 26, dir_field_width);
  write_at(7, 26, std::string_view(tag).substr(0, dir_field_width));
  blanks_at(8, 3, shown_path_max);
  write_at(8, 3, std::string_view(dir_path).substr(0, shown_path_max));

  const std::string header = tag + "  " + dir_path + "\r\n";
  put(script_, header);
  if (stop_) return;
  log(header);

  convert_entries(descr, dir_path, line.number);
  if (descr.failed()) read_failed(descr_path);
}

void Run::convert_entries(dos::File& descr, const std::string& dir_path,
                          const std::string& number) {
  std::string piece;
  // Kept across entries so that their capacity is reused.
  std::string data_path;
  std::string entry_line;
  while (!stop_ && descr.read_line(piece, descr_piece_limit)) {
    platform().poll();
    const std::string clipped = clip_piece(piece);
    const std::optional<EntryFields> entry =
        split_entry(clipped, date_stamps_mode_, filelength_mode_);
    if (!entry) continue;

    std::optional<std::int64_t> length;
    if (is_plain_file_name(entry->file_name)) {
      data_path.assign(dir_path);
      data_path += '\\';
      data_path += entry->file_name;
      length = dos::regular_file_length(data_path);
    }
    if (!length) {
      blanks_at(msg_row, msg_col, 65);
      const std::string message =
          " ERROR File " + entry->file_name + " doesn't exist on CD, skip file ";
      show_error(message);
      normal_colours();
      log(message + "\r\n");
      continue;
    }

    const std::string length_text = std::to_string(*length);
    entry_line.assign(entry->file_name);
    entry_line += "  ";
    entry_line += length_text;
    entry_line += "  ";
    entry_line += entry->description;
    panel_add(11, 3, entry_line);
    entry_line += "\r\n";
    put(script_, entry_line);
    if (stop_) return;
    put(list_, format_list_line(number, entry->file_name, length_text, entry->description));
  }
}

RunResult Run::end_without_conversion(const std::string& path, std::string_view what) {
  failure_ = fitted_error(what, path);
  log(format_log_line(log_start_label, format_log_time(now())));
  log(log_errors_heading);
  log("ERROR could not open file " + path + "\r\n");
  return end_run();
}

RunResult Run::end_run() {
  // The script file and the list are closed before the log is finished, so
  // that a failed close can still be logged above the footer.
  close_output(script_);
  close_output(list_);
  log("\r\n");
  log(format_log_line(log_stop_label, format_log_time(now())));
  log(log_footer);
  close_output(log_);
  dir_file_.close();

  blanks_at(msg_row, msg_col, 65);
  if (failure_.empty()) {
    show_notice(" Conversion successful finished ");
  } else {
    show_error(failure_);
  }
  normal_colours();
  return RunResult::finished;
}

}  // namespace

RunResult run_conversion(const std::string& cd_name, int date_stamps_mode, int filelength_mode) {
  Run run(cd_name, date_stamps_mode, filelength_mode);
  return run.execute();
}

int ask_continue_abort() {
  static constexpr std::array<std::string_view, 2> items = {"Continue", "Abort"};
  beep(machine_speed.beep_length);
  return pull_down(3, 64, items, 1, 0);
}

bool is_date_stamp(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  int digits = 0;
  int punctuation = 0;
  for (std::size_t i = pos; i < pos + 8 && i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c >= 33 && c <= 126 && !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
      ++punctuation;
    }
  }
  return digits >= 4 && punctuation >= 2;
}

}  // namespace vlm
