#pragma once
// The discs of a shelf as the arguments give them: each one's CD name, given
// as NAME=PATH or taken from the image file's or folder's name.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::shelf {

struct Disc {
  std::string cd;    // 1 to 8 characters of a DOS file name, upper case
  std::string path;  // the image file or folder, as given
};

// The CD name a disc argument gives: NAME=PATH when something without a "/"
// stands before the first "=", else the last component's stem, upper-cased
// and cut to 8 characters. Nothing, with a one-line reason in `error`, when
// that name holds a character a DOS file name cannot hold.
std::optional<Disc> name_disc(std::string_view argument, std::string& error);

// Every argument named, in order; nothing, with the reason, when one cannot
// be named or two discs share a CD name (each working file belongs to one).
std::optional<std::vector<Disc>> name_discs(std::span<const std::string> arguments, std::string& error);

// 1 to 8 printable characters a DOS file name may hold, no point: the name
// before ".DAT", ".BBS", ".LOG" and ".ALL".
bool valid_cd_name(std::string_view name);

}  // namespace vlm::shelf
