#include <string>
#include <string_view>

#include "dos/drive_info.h"
#include "dos/files.h"
#include "settings/app_state.h"
#include "dos/replacement.h"
#include "settings/setup/settings_files.h"

namespace vlm {

namespace {

bool write_in_place(std::string_view path, std::string_view bytes) {
  dos::File file = dos::open(path, dos::Mode::write);
  if (!file) return false;
  const bool written = file.write(bytes).ok();
  return file.close() && written;
}

// The record goes to a temporary file beside the settings file, which then
// replaces the old one, so a crash or a full disk never leaves a truncated
// settings file. A folder that refuses the temporary file, or its rename,
// still gets the file written in place, as long as the settings file itself
// can be written.
bool save_record(const std::string& settings_path, std::string_view bytes) {
  // A settings file that is a symbolic link stays one: the file it leads to
  // is the one replaced.
  std::string path = settings_path;
  if (auto target = dos::drive_root_target(settings_path); target && !target->host_path.empty()) {
    path = target->host_path;
  }
  // A settings file made read-only keeps its contents, as it would if it
  // were opened for writing; renaming over it would bypass that.
  const bool exists = dos::open(path, dos::Mode::read).is_open();
  if (exists && !dos::open(path, dos::Mode::append).is_open()) return false;

  {
    dos::Replacement out(path, false);
    if (out.is_open()) {
      out.file().write(bytes);
      switch (out.commit()) {
        case dos::Replacement::Commit::done:
          return true;
        case dos::Replacement::Commit::write_failed:
          return false;
        case dos::Replacement::Commit::rename_failed:
          break;  // the temporary file goes with `out`
      }
    }
  }
  return write_in_place(path, bytes);
}

template <typename Bytes>
std::string_view view_of(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

bool save_color_scheme() {
  const ColorBytes bytes = to_bytes(color_scheme);
  return save_record(colour_ini_path, view_of(bytes));
}

bool save_dir_settings() {
  const DirBytes bytes = to_bytes(dir_settings);
  return save_record(dirs_ini_path, view_of(bytes));
}

}  // namespace vlm
