// DOS 8.3 names: which a DOS program can open, their 11-character directory
// form, and how a search pattern matches them.
#include "dos/names.h"

#include <array>

#include "text/text.h"

namespace vlm::dos {

namespace {

// Looked up for every character of every name checked, so kept as a table.
constexpr std::array<bool, 256> allowed_chars = [] {
  std::array<bool, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = true;
  for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = true;
  for (int c = 128; c < 256; ++c) t[static_cast<std::size_t>(c)] = true;
  for (char c : std::string_view("!#$%&'()-@^_`{}~")) t[static_cast<unsigned char>(c)] = true;
  return t;
}();

bool allowed_char(unsigned char c) { return allowed_chars[c]; }

}  // namespace

bool is_device_name(std::string_view base) {
  if (base.size() != 3 && base.size() != 4) return false;
  static constexpr std::string_view devices[] = {"CON",  "AUX",  "PRN",  "NUL",  "COM1", "COM2",
                                                 "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
  for (std::string_view d : devices) {
    if (base == d) return true;
  }
  return false;
}

bool valid_dos_name(std::string_view name) {
  std::size_t point = name.find('.');
  std::string_view base = name.substr(0, point);
  std::string_view ext = point == std::string_view::npos ? std::string_view() : name.substr(point + 1);
  if (base.empty() || base.size() > 8) return false;
  if (point != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
  for (char c : base) {
    if (!allowed_char(static_cast<unsigned char>(c))) return false;
  }
  for (char c : ext) {
    if (!allowed_char(static_cast<unsigned char>(c))) return false;
  }
  return !is_device_name(base);
}

FcbName fcb_form(std::string_view s) {
  FcbName out;
  out.fill(' ');
  if (s == "." || s == "..") {
    for (std::size_t i = 0; i < s.size(); ++i) out[i] = '.';
    return out;
  }
  std::size_t point = s.find('.');
  auto fill = [&out](std::string_view part, std::size_t from, std::size_t width) {
    for (std::size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        for (std::size_t j = i; j < width; ++j) out[from + j] = '?';
        return;
      }
      out[from + i] = ascii_upper(part[i]);
    }
  };
  fill(s.substr(0, point), 0, 8);
  if (point != std::string_view::npos) fill(s.substr(point + 1), 8, 3);
  return out;
}

bool pattern_matches(std::string_view pattern, std::string_view name) {
  FcbName p = fcb_form(pattern);
  FcbName n = fcb_form(name);
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] != '?' && p[i] != n[i]) return false;
  }
  return true;
}

}  // namespace vlm::dos
