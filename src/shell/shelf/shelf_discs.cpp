/*
 * Turns the disc arguments of a shelf into pairs of CD name and path, and gives up on the whole
 * list at the first argument that fails. A name comes either from before an "=" or from the path
 * itself, and both ways must pass the same check before a disc is returned. The reason for a
 * refusal goes back through the caller's string, which is left alone on success.
 */
#include "shell/shelf/shelf_discs.h"

#include "dos/names.h"
#include "text/text.h"

namespace vlm::shelf {

namespace {

constexpr std::size_t cd_width = 8;

// The last component of a path, trailing separators ignored, without its
// last extension: "cds/simtel.iso" gives "simtel", "cds/garbo/" "garbo".
std::string_view stem(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The cut below would turn ".." into ".". Left whole, both fail the name check for their points,
  // and the user is asked for a NAME=.
  if (name == "." || name == "..") return name;
  const std::size_t point = name.rfind('.');
  // Only the last extension goes: "disc.v1.iso" gives "disc.v1", which is refused later for its
  // remaining point.
  if (point != std::string_view::npos && point > 0) name = name.substr(0, point);
  return name;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

bool valid_cd_name(std::string_view name) {
  if (name.empty() || name.size() > cd_width) return false;
  for (char c : name) {
    // Bytes above 0x7E fail whether char is signed or not: as negative values they are below 0x20.
    if (c < 0x20 || c > 0x7E || c == '.') return false;
  }
  return dos::valid_dos_name(name);
}

std::optional<Disc> name_disc(std::string_view argument, std::string& error) {
  const std::size_t equals = argument.find('=');
  // An "=" at the very front or behind a "/" is part of the path: "cds/a=b.iso" is all path,
  // "A=cds/b.iso" is named A.
  const bool given = equals != std::string_view::npos && equals > 0 &&
                     argument.substr(0, equals).find('/') == std::string_view::npos;
  Disc disc;
  disc.path = std::string(given ? argument.substr(equals + 1) : argument);
  if (disc.path.empty()) {
    error = "the disc " + quoted(argument) + " names no image file or folder";
    return std::nullopt;
  }
  if (given) {
    disc.cd = upper_cased(argument.substr(0, equals));
    if (!valid_cd_name(disc.cd)) {
      error = "the CD name " + quoted(argument.substr(0, equals)) + " of the disc " + quoted(disc.path) +
              " must be 1 to 8 characters of a DOS file name";
      return std::nullopt;
    }
    return disc;
  }
  // A name taken from the path is cut, so it cannot fail for its length: "simtel-archive.iso"
  // gives "SIMTEL-A". A given name is not cut, and a ninth character refuses it.
  disc.cd = upper_cased(stem(disc.path).substr(0, cd_width));
  if (valid_cd_name(disc.cd)) return disc;
  const std::string way_out = "; give it as NAME=" + disc.path;
  // The path "/" ends here, as nothing follows its last separator.
  if (disc.cd.empty()) {
    error = "the disc " + quoted(disc.path) + " gives no CD name" + way_out;
  } else if (dos::is_device_name(disc.cd)) {
    error = "the disc " + quoted(disc.path) + " gives the CD name " + disc.cd + ", a DOS device name" + way_out;
  } else {
    error = "the disc " + quoted(disc.path) + " gives the CD name " + quoted(disc.cd) +
            ", which holds characters a DOS file name cannot hold" + way_out;
  }
  return std::nullopt;
}

std::optional<std::vector<Disc>> name_discs(std::span<const std::string> arguments, std::string& error) {
  std::vector<Disc> discs;
  for (const std::string& argument : arguments) {
    std::optional<Disc> disc = name_disc(argument, error);
    if (!disc) return std::nullopt;
    // Names are compared after the cut, so "games-cd1.iso" and "games-cd2.iso" clash as
    // "GAMES-CD".
    for (const Disc& earlier : discs) {
      if (earlier.cd == disc->cd) {
        error = "the discs " + quoted(earlier.path) + " and " + quoted(disc->path) + " both have the CD name " +
                disc->cd + "; give one of them another as NAME=PATH";
        return std::nullopt;
      }
    }
    discs.push_back(std::move(*disc));
  }
  return discs;
}

}  // namespace vlm::shelf
