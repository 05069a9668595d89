#include "settings/setup/settings_files.h"

#include <algorithm>
#include <cstring>

#include "dos/files.h"
#include "dos/replacement.h"
#include "platform/platform.h"
#include "screen/speaker.h"
#include "settings/app_state.h"

namespace vlm {

ColorBytes to_bytes(const ColorScheme& c) {
  ColorBytes out{};
  for (int k = 0; k < color_scheme_words; ++k) {
    auto word = static_cast<std::uint16_t>(color_word(c, k));
    out[2 * k] = static_cast<std::uint8_t>(word & 0xFF);
    out[2 * k + 1] = static_cast<std::uint8_t>(word >> 8);
  }
  return out;
}

namespace {

// The six slots in file order.
constexpr std::array<Slot DirSettings::*, 6> slot_members = {
    &DirSettings::home_dir,   &DirSettings::cdrom_drive, &DirSettings::script_dir,
    &DirSettings::log_dir,    &DirSettings::editor,      &DirSettings::descr_name,
};

}  // namespace

DirBytes to_bytes(const DirSettings& d) {
  DirBytes out{};
  std::size_t at = 0;
  for (auto member : slot_members) {
    const Slot& slot = d.*member;
    std::memcpy(out.data() + at, slot.data(), slot.size());
    at += slot.size();
  }
  std::memcpy(out.data() + at, d.reserved.data(), d.reserved.size());
  return out;
}

void from_bytes(ColorScheme& c, const std::uint8_t* bytes, std::size_t n) {
  ColorBytes image = to_bytes(c);
  n = std::min(n, image.size());
  if (n > 0) std::memcpy(image.data(), bytes, n);
  for (int k = 0; k < color_scheme_words; ++k) {
    auto word = static_cast<std::uint16_t>(image[2 * k] | (image[2 * k + 1] << 8));
    color_word(c, k) = static_cast<std::int16_t>(word);
  }
}

void from_bytes(DirSettings& d, const std::uint8_t* bytes, std::size_t n) {
  DirBytes image = to_bytes(d);
  n = std::min(n, image.size());
  if (n > 0) std::memcpy(image.data(), bytes, n);
  std::size_t at = 0;
  for (auto member : slot_members) {
    Slot& slot = d.*member;
    std::memcpy(slot.data(), image.data() + at, slot.size());
    at += slot.size();
    // Every reader expects a terminator inside the slot; a slot without one
    // keeps its first 30 characters.
    if (std::find(slot.begin(), slot.end(), '\0') == slot.end()) slot[slot_chars] = '\0';
  }
  std::memcpy(d.reserved.data(), image.data() + at, d.reserved.size());
}

namespace {

// Reads up to n leading bytes of the record from `path`, or creates the file
// with the record's present bytes. Fails when it could be neither read nor
// created.
template <typename Record, typename Bytes>
dos::Status load_or_create(const std::string& path, Record& record) {
  if (dos::File in = dos::open(path, dos::Mode::read)) {
    Bytes buffer{};
    std::size_t got = in.read(buffer.data(), buffer.size());
    from_bytes(record, buffer.data(), got);
    return {};
  }
  // A file that is there but cannot be read takes the defaults only where
  // it could be opened for writing, and only whole: one that refuses keeps
  // its bytes, and so does one whose write fails.
  const bool existed = dos::file_identity(path).has_value();
  if (existed) {
    const dos::File writable = dos::open(path, dos::Mode::overwrite);
    if (!writable) return writable.open_failure();
  }
  const Bytes image = to_bytes(record);
  // As a save does, a home that refuses the file beside it gets it in place.
  dos::Replacement out(path, true);
  if (out.is_open()) out.file().write(std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
  if (out.is_open() && out.commit() == dos::Replacement::Commit::done) return {};
  const dos::Failure why = out.failure();
  // A short settings file would load without complaint next time and hide
  // the failure, so one written in place does not stay behind.
  if (out.in_place() && !existed) dos::remove(path);
  return why;
}

int refuse(const std::string& path, const dos::Status& why, RefusalWording wording, int status) {
  beep(machine_speed.beep_length);
  // The terminal may have been taken over by the video check.
  platform().restore_mode();
  const std::string reason = wording == RefusalWording::with_reason ? " (" + dos::reason_text(why.failure()) + ")" : "";
  platform().write_stdout("\r\n ERROR could not create file " + path + reason + " \r\n");
  return status;
}

// The default of a directory slot: the home path, or "." (the home
// directory itself) when the home path does not fit the slot.
void set_home_slot(Slot& slot) {
  if (home_path.size() <= static_cast<std::size_t>(slot_chars)) {
    set_slot(slot, home_path);
  } else {
    set_slot(slot, ".");
  }
}

void set_home_slots() {
  set_home_slot(dir_settings.home_dir);
  set_home_slot(dir_settings.script_dir);
  set_home_slot(dir_settings.log_dir);
}

}  // namespace

void peek_dir_settings() {
  set_home_slots();
  if (dos::File in = dos::open(home_path + "/vlmdirs.ini", dos::Mode::read)) {
    DirBytes buffer{};
    const std::size_t got = in.read(buffer.data(), buffer.size());
    from_bytes(dir_settings, buffer.data(), got);
  }
}

int load_settings(RefusalWording wording) {
  set_home_slots();

  colour_ini_path = home_path + "/vlmcolor.ini";
  if (const dos::Status loaded = load_or_create<ColorScheme, ColorBytes>(colour_ini_path, color_scheme); !loaded) {
    return refuse(colour_ini_path, loaded, wording, -1);
  }
  dirs_ini_path = home_path + "/vlmdirs.ini";
  if (const dos::Status loaded = load_or_create<DirSettings, DirBytes>(dirs_ini_path, dir_settings); !loaded) {
    return refuse(dirs_ini_path, loaded, wording, -2);
  }
  return 0;
}

}  // namespace vlm
