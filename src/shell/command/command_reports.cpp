#include "shell/command/command_reports.h"

#include "dos/drive_info.h"
#include "platform/platform.h"
#include "settings/directory_file.h"

namespace vlm::cli {

namespace {

std::string rewrite_message(const RewriteFailure& f) {
  switch (f.kind) {
    case RewriteFailure::Kind::no_alternate_path: return "no alternate path defined";
    case RewriteFailure::Kind::not_opened: return "could not open file " + f.path;
    case RewriteFailure::Kind::not_created: return "could not create file " + f.path;
    case RewriteFailure::Kind::not_read: return "could not read file " + f.path;
    case RewriteFailure::Kind::empty: return "directory file " + f.path + " is empty";
    case RewriteFailure::Kind::line_too_long:
      return "line " + std::to_string(f.line) + " would grow too long, file unchanged";
    case RewriteFailure::Kind::not_written: return "could not write file " + f.path;
    case RewriteFailure::Kind::not_renamed: return "could not rename file " + f.path;
  }
  return "failed";
}

// Why a drive cannot be searched, when its entry or disc says: an image
// that is no usable image, or nothing at the place it names.
std::string drive_reason(const std::string& drive) {
  const std::optional<dos::DriveRoot> root = dos::drive_root_target(drive);
  if (!root) return {};
  switch (root->kind) {
    case dos::DriveRoot::Kind::bad_image: return root->reason;
    case dos::DriveRoot::Kind::missing: return "no such file or directory";
    case dos::DriveRoot::Kind::other: return "not a directory";
    case dos::DriveRoot::Kind::directory:
    case dos::DriveRoot::Kind::image: break;
  }
  return {};
}

}  // namespace

void CommandScanReport::tick() {
  platform().poll();
  progress_.tick();
}

void CommandScanReport::listed(const std::string&) {
  ++progress_.counts().directories;
  progress_.tick();
}

void CommandScanReport::skipped(ScanSkip why, const std::string& path) {
  ++progress_.counts().skipped;
  // Every directory from there on is left out, so it is said even when the
  // other skips go unsaid.
  progress_.note("SKIP " + std::string(skip_reason(why)) + " " + path, why == ScanSkip::counter_full);
}

void CommandScanReport::failed(ScanFailure why, const std::string& path) {
  switch (why) {
    case ScanFailure::no_cd_name: progress_.note("directory filename not defined", true); break;
    case ScanFailure::drive_unreadable: {
      const std::string reason = drive_reason(path);
      progress_.note("could not open file " + path + (reason.empty() ? "" : " (" + reason + ")"), true);
      break;
    }
    case ScanFailure::not_opened: progress_.note("could not open file " + path, true); break;
    case ScanFailure::not_written: progress_.note("could not write file " + path, true); break;
  }
}

void CommandRewriteReport::written(const std::string& line) {
  if (!header_seen_) {
    header_seen_ = true;
    script_name_ = split_dir_header(line).script_name;
    return;
  }
  ++progress_.counts().directories;
  progress_.tick();
}

void CommandRewriteReport::failed(const RewriteFailure& failure) { progress_.note(rewrite_message(failure), true); }

void CommandConversionReport::tick() {
  platform().poll();
  progress_.tick();
}

OpenAnswer CommandConversionReport::open_failed(OpenFailure what, const std::string& path) {
  open_failed_ = true;
  const bool created = what != OpenFailure::directory_file;
  progress_.note((created ? "could not create file " : "could not open file ") + path +
                     (continue_ ? ", going on" : ", conversion aborted"),
                 true);
  return continue_ ? OpenAnswer::go_on : OpenAnswer::abort;
}

void CommandConversionReport::script_file(const std::string& path, const std::string&) { script_path_ = path; }

void CommandConversionReport::directory(const std::string&, const std::string&) {
  ++progress_.counts().directories;
  progress_.tick();
}

void CommandConversionReport::entry(const std::string&) {
  ++progress_.counts().entries;
  progress_.tick();
}

void CommandConversionReport::skipped(SkipReason why, const std::string& what) {
  ++progress_.counts().skipped;
  progress_.note(why == SkipReason::description_file_missing ? "description file " + what + " missing, directory skipped"
                                                             : "file " + what + " not on the CD, skipped");
}

void CommandConversionReport::repaired(const std::string& line) { progress_.note(line, true); }

void CommandConversionReport::finished(const std::optional<RunFailure>& failure) {
  if (failure) progress_.note(failure->what + " " + failure->path, true);
}

}  // namespace vlm::cli
