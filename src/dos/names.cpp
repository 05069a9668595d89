// DOS 8.3 names: which a DOS program can open, their 11-character directory
// form, and how a search pattern matches them.
#include "dos/names.h"

#include <array>

#include "text/text.h"

namespace vlm::dos {

namespace {

// Looked up for every character of every name checked, so kept as tables:
// the characters of a name as it stands, and those that are such a
// character once upper-cased.
constexpr std::array<bool, 256> allowed_chars = [] {
  std::array<bool, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = true;
  for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = true;
  for (int c = 128; c < 256; ++c) t[static_cast<std::size_t>(c)] = true;
  for (char c : std::string_view("!#$%&'()-@^_`{}~")) t[static_cast<unsigned char>(c)] = true;
  return t;
}();

constexpr std::array<bool, 256> allowed_upper_cased = [] {
  std::array<bool, 256> t = allowed_chars;
  for (int c = 'a'; c <= 'z'; ++c) t[static_cast<std::size_t>(c)] = true;
  return t;
}();

// One pass over the name: this runs for every name listed or looked up.
// The name stops at the first character outside the table; only a point
// may stand there, and a second point is refused as any other character
// outside it is.
bool valid_with(std::string_view name, const std::array<bool, 256>& allowed) {
  if (name.empty() || name.size() > 12) return false;
  const auto at = [&name](std::size_t i) { return static_cast<unsigned char>(name[i]); };
  std::size_t base = 0;
  while (base < name.size() && allowed[at(base)]) ++base;
  if (base == 0 || base > 8) return false;
  if (base < name.size()) {
    const std::size_t extension = name.size() - base - 1;
    if (at(base) != '.' || extension == 0 || extension > 3) return false;
    for (std::size_t i = base + 1; i < name.size(); ++i) {
      if (!allowed[at(i)]) return false;
    }
  }
  if (base != 3 && base != 4) return true;
  char upper[4];
  for (std::size_t i = 0; i < base; ++i) upper[i] = ascii_upper(name[i]);
  return !is_device_name(std::string_view(upper, base));
}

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

bool valid_dos_name(std::string_view name) { return valid_with(name, allowed_chars); }

bool valid_once_upper_cased(std::string_view name) { return valid_with(name, allowed_upper_cased); }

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
