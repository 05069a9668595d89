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

// One pass over the name: this runs for every name listed or looked up. A
// second point is refused as any character outside the table is.
bool valid_dos_name(std::string_view name) {
  if (name.empty() || name.size() > 12) return false;
  constexpr std::size_t none = std::string_view::npos;
  std::size_t point = none;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c == '.' && point == none) {
      point = i;
    } else if (!allowed_char(c)) {
      return false;
    }
  }
  const std::size_t base = point == none ? name.size() : point;
  if (base == 0 || base > 8) return false;
  if (point != none && (point + 1 == name.size() || name.size() - point - 1 > 3)) return false;
  return !is_device_name(name.substr(0, base));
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
