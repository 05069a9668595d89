#include "scan/directory_scan.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "dos/append_journal.h"
#include "dos/directory.h"
#include "dos/identity.h"
#include "dos/kept_files.h"
#include "dos/paths.h"
#include "platform/platform.h"
#include "scan/directory_file.h"
#include "settings/app_state.h"
#include "settings/dir_settings.h"
#include "dos/replacement.h"

namespace vlm {

namespace {

// The walk strips the drive ("D:\") from every path it lists.
constexpr std::size_t drive_prefix = 3;

std::string_view below_drive_view(std::string_view path) {
  return path.size() > drive_prefix ? path.substr(drive_prefix) : std::string_view{};
}

std::string below_drive(std::string_view path) { return std::string(below_drive_view(path)); }

// join_path() into `out`, reusing its capacity; false when too long.
bool join_path_into(std::string& out, std::string_view dir, std::string_view name) {
  if (dir.ends_with('\\') || name.starts_with('\\')) {
    out.assign(dir);
    out += name;
  } else {
    join_dos_path(out, dir, name);
  }
  return out.size() <= path_capacity;
}

// The directory a walk starts from, held open and listed.
struct WalkRoot {
  dos::Directory dir;
  dos::WalkListing listing;
};

// False when the directory cannot be searched at all.
bool open_root(std::string_view dir, bool want_unopenable, WalkRoot& root) {
  if (!join_path(dir, "*.")) return false;
  root.dir = dos::Directory::open(dir);
  root.listing.want_unopenable = want_unopenable;
  return root.dir && root.dir.list_for_walk(root.listing);
}

// The walk holds each directory open and opens its subdirectories from it,
// so no path is walked again from the drive root; it reads of a directory
// only what a search for "*." would return, and the description file's
// place on the way.
class Walk {
 public:
  Walk(std::string_view descr_name, dos::File& out, int& dir_number, ScanReport& report,
       ScanVisitor* visitor = nullptr)
      : descr_name_(descr_name),
        plain_descr_(plain_name(descr_name)),
        out_(out),
        dir_number_(dir_number),
        report_(report),
        visitor_(visitor) {}

  bool run(std::string_view dir, WalkRoot& root) {
    inside_.push_back({&root.dir, false, std::nullopt});
    below(root.dir, dir, root.listing);
    return skipped_;
  }

 private:
  // Names a directory the walk leaves out, with everything below it.
  void skip(ScanSkip why, std::string_view dir, std::string_view name, const dos::Failure& failure = {}) {
    skipped_ = true;
    report_.skipped(why, below_drive(join_dos_path(dir, name)), failure);
  }

  // Whether the description file is in a directory just listed: whether it
  // would open for reading, asked without opening it unless a visitor
  // takes it (`opened`, then set).
  dos::Result<bool> description(dos::Directory& here, const std::string& test, dos::File*& opened,
                                dos::File& file) {
    opened = nullptr;
    if (!plain_descr()) return found(dos::regular_file_length(test));
    if (visitor_ != nullptr && visitor_->takes_description()) {
      opened = &file;
      file = here.open_read(descr_name_);
      if (file) return true;
      // Where the open fails, the look judges, so that the directory is
      // listed, or left out, exactly as a look finds it; the visitor meets
      // the failure as its own open would have.
    }
    return found(here.file_length(descr_name_));
  }

  static dos::Result<bool> found(const dos::Result<std::int64_t>& length) {
    if (length) return true;
    return length.failure();
  }

  // Whether `sub`, just entered, is a directory the walk is inside. A child
  // on the host of the one it was entered from can only be one if some
  // directory on the way down was not, so their identities are asked only
  // then.
  bool leads_back(dos::Directory& sub, std::optional<dos::DirIdentity>& id) {
    if (sub.entered_as_child() && roundabout_ == 0) return false;
    id = sub.identity();
    if (!id) return false;
    for (Inside& d : inside_) {
      if (!d.asked) {
        d.id = d.dir->identity();
        d.asked = true;
      }
      if (d.id == id) return true;
    }
    return false;
  }

  // Asked twice for every directory, so answered once for the walk.
  bool plain_descr() const { return plain_descr_; }
  static bool plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string_view::npos;
  }

  // What the walk builds for a subdirectory `depth` levels below its start:
  // kept from one directory to the next, so their capacity is reused.
  struct Level {
    dos::WalkListing listing;
    std::string path, test, line;
  };
  // The deque never moves a level, so `dir` of a call stays in place.
  Level& level_below(std::size_t depth) {
    while (levels_.size() <= depth) levels_.emplace_back();
    return levels_[depth];
  }

  // `inside_` holds the directories from the start of the walk down to `dir`,
  // `depth` levels below the start.
  void below(dos::Directory& here, std::string_view dir, dos::WalkListing& listing, std::size_t depth = 0) {
    for (const std::string& name : listing.unopenable) report_.unopenable(below_drive(join_dos_path(dir, name)));
    std::size_t out_at = 0;  // links out of the drive, named where they stand
    for (const dos::WalkEntry& entry : listing.entries) {
      if (full_) return;
      for (; out_at < listing.outside.size() && listing.outside[out_at] < entry.name; ++out_at) {
        skip(ScanSkip::link_out, dir, listing.outside[out_at]);
      }
      platform().poll();
      report_.tick();
      const std::string& name = entry.name;
      if (name == "." || name == "..") continue;
      // An ordinary file holds neither a description file nor entries, so
      // testing and searching it could add nothing.
      if (!entry.directory) continue;
      Level& level = level_below(depth);
      const std::string& path = level.path;
      const std::string& test = level.test;
      std::string& line = level.line;

      // A directory whose path, description-file path or directory line
      // passes what the walk and the converter hold is left out with
      // everything below it (their paths are longer still).
      const bool fits = join_path_into(level.path, dir, name) && join_path_into(level.test, path, descr_name_);
      if (fits) format_dir_line(line, below_drive_view(path), dir_number_);
      const std::size_t growth = visitor_ != nullptr ? visitor_->line_growth() : 0;
      if (!fits || line.size() + dir_line_end.size() + growth > dir_line_limit) {
        skip(ScanSkip::path_too_long, dir, name);
        continue;
      }
      dos::Directory sub = here.enter(entry);
      std::optional<dos::DirIdentity> id;
      // A link back to a directory the walk is inside would lead it round
      // and round; it is neither listed nor entered.
      if (leads_back(sub, id)) {
        skip(ScanSkip::loop, dir, name);
        continue;
      }
      // A child on the host is known without asking which it is.
      const bool known = sub.entered_as_child() || id;
      dos::WalkListing& sub_listing = level.listing;
      sub_listing.want_unopenable = listing.want_unopenable;
      sub_listing.keep_names = visitor_ != nullptr && visitor_->keeps_names();
      const bool readable = sub && sub.list_for_walk(sub_listing, plain_descr() ? descr_name_ : std::string_view{});
      dos::File file;
      dos::File* opened = nullptr;
      const dos::Result<bool> descr = sub ? description(sub, test, opened, file) : dos::Result<bool>(sub.failure());
      if (!descr && readable && known && !dos::is_missing(descr.failure())) {
        // There but unreadable: a DOS program could not read it either, so
        // the directory stays out of the file; it is named, and the walk
        // goes on below it.
        skip(ScanSkip::description_unreadable, dir, name, descr.failure());
      }
      const bool described = static_cast<bool>(descr);
      // A number past the counter is never handed out, not even to a visitor;
      // it is only asked whether it wanted the directory.
      const bool numbered = dir_number_ <= last_dir_number;
      const bool wanted = sub && visitor_ != nullptr &&
                          (numbered ? visitor_->visit(sub, path, described, dir_number_)
                                    : !described && visitor_->would_list(sub, path));
      if (described || wanted) {
        if (dir_number_ > last_dir_number) {
          // A number the counter cannot hold would come out negative; the
          // rest of the disc is left out instead, named once.
          skip(ScanSkip::counter_full, dir, name);
          full_ = true;
          return;
        }
        report_.listed(line);
        // Written with its line end in one piece, as the line stands.
        const std::size_t length = line.size();
        line += dir_line_end;
        out_.write(line);
        line.resize(length);
        ++dir_number_;
        if (visitor_ != nullptr) visitor_->listed_directory(sub, line, opened);
      }
      if (!readable || !known) {
        // Left out with everything below it, as the other skips are.
        skip(ScanSkip::unreadable, dir, name, sub.failure());
        continue;
      }
      const bool roundabout = !sub.entered_as_child();
      inside_.push_back({&sub, id.has_value(), id});
      roundabout_ += roundabout ? 1 : 0;
      below(sub, path, sub_listing, depth + 1);
      roundabout_ -= roundabout ? 1 : 0;
      inside_.pop_back();
    }
    for (; out_at < listing.outside.size(); ++out_at) skip(ScanSkip::link_out, dir, listing.outside[out_at]);
  }

  std::string_view descr_name_;
  bool plain_descr_;  // a name in the directory, not a path
  dos::File& out_;
  int& dir_number_;
  ScanReport& report_;
  ScanVisitor* visitor_;
  // A directory the walk is inside, and which it is once that was asked.
  struct Inside {
    dos::Directory* dir;
    bool asked = false;
    std::optional<dos::DirIdentity> id;
  };
  std::vector<Inside> inside_;
  std::deque<Level> levels_;
  int roundabout_ = 0;  // directories in inside_ below the start not entered as children
  bool skipped_ = false;
  bool full_ = false;  // the counter reached its last number: nothing more is listed
};

}  // namespace

std::string_view skip_reason(ScanSkip why) {
  switch (why) {
    case ScanSkip::path_too_long: return "path too long";
    case ScanSkip::loop: return "loop";
    case ScanSkip::link_out: return "link out of drive";
    case ScanSkip::unreadable: return "unreadable";
    case ScanSkip::description_unreadable: return "description file unreadable";
    case ScanSkip::counter_full: return "more than 32767 directories";
  }
  return "path too long";
}

std::optional<std::string> join_path(std::string_view dir, std::string_view name) {
  std::string joined;
  if (!join_path_into(joined, dir, name)) return std::nullopt;
  return joined;
}

bool walk_directory(std::string_view dir, std::string_view descr_name, dos::File& out,
                    int& dir_number, ScanReport& report, ScanVisitor* visitor) {
  WalkRoot root;
  if (!open_root(dir, report.wants_unopenable(), root)) return false;
  Walk walk(descr_name, out, dir_number, report, visitor);
  return walk.run(dir, root);
}

ScanJob scan_job(std::string_view cd, std::string_view script_name) {
  ScanJob job;
  job.cd = std::string(cd);
  job.script_name = std::string(script_name);
  job.cdrom_drive = slot_text(dir_settings.cdrom_drive);
  job.descr_name = slot_text(dir_settings.descr_name);
  job.home = scanner_home();
  return job;
}

std::string scan_header(const ScanJob& job) {
  // Before a script name was typed or proposed, the header names the
  // script file after the current CD.
  return job.script_name.empty() ? job.cd + ".BBS" : job.script_name;
}

JobOutcome scan_cd(const ScanJob& job, ScanReport& report) {
  const JobOutcome failed{JobEnd::failed, false};
  if (!is_cd_named(job.cd)) {
    report.failed(ScanFailure::no_cd_name, "", {});
    return failed;
  }
  // A CD-ROM image drive reads its tree in one pass over the image; the
  // description files are kept from it for the conversion that follows.
  dos::keep_contents_of(job.descr_name, {});
  // Temporary files a killed scan or save left in the home go first.
  dos::remove_leftover_temporaries(job.home);
  // A drive that cannot be searched at all (no drive entry, a CD that is not
  // mounted, an unreadable root) would give an empty file that looks like a
  // disc without descriptions; the older directory file is kept instead.
  WalkRoot root;
  if (!dos::on_table_drive(job.cdrom_drive) || !open_root(job.cdrom_drive, report.wants_unopenable(), root)) {
    report.failed(ScanFailure::drive_unreadable, job.cdrom_drive, {});
    return failed;
  }
  const std::string path = working_file_path(job.home, job.cd, WorkingFile::directory);
  // A folder that refuses the temporary file still gets the file written in
  // place. A directory file that is a link stays one.
  dos::Replacement out(path, true);
  if (!out.is_open()) {
    report.failed(ScanFailure::not_opened, path, out.failure());
    return failed;
  }
  report.started();
  out.file().write(scan_header(job) + std::string(dir_line_end));
  int dir_number = 1;
  Walk walk(job.descr_name, out.file(), dir_number, report, job.visitor);
  const bool skipped = walk.run(job.cdrom_drive, root);
  // A directory file that did not reach the disk whole is no success.
  if (out.commit() != dos::Replacement::Commit::done) {
    report.failed(ScanFailure::not_written, path, out.failure());
    return {JobEnd::failed, skipped};
  }
  report.finished();
  return {JobEnd::finished, skipped};
}

}  // namespace vlm
