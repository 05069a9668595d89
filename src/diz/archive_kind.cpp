/*
 * Tests a file's leading bytes against one signature after another, the first match deciding the
 * kind. The ARC and PAK test runs last because it weighs how plausible a header looks instead of
 * matching a long fixed signature. Two lookups then turn a kind into whether it can be unpacked
 * and into its report name; nothing here keeps state.
 */
#include "diz/archive_kind.h"

#include <algorithm>

namespace vlm::diz {

namespace {

bool starts_with(std::span<const unsigned char> head, std::size_t at, std::string_view bytes) {
  // A head too short for the signature is no match, so nothing past its end is compared.
  if (head.size() < at + bytes.size()) return false;
  // The cast matters where char is signed: '\xEA' would be -22 there and never equal the byte 234.
  return std::equal(bytes.begin(), bytes.end(), head.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

// An LHA header's method field "-lh5-", "-lzs-", "-pm0-"... at offset 2.
bool lha_method(std::span<const unsigned char> head) {
  if (head.size() < 7 || head[2] != '-' || head[6] != '-') return false;
  const bool family = (head[3] == 'l' && (head[4] == 'h' || head[4] == 'z')) || (head[3] == 'p' && head[4] == 'm');
  return family && head[5] >= 0x20 && head[5] < 0x7F;
}

// ARC and PAK share one header: 0x1A, a method byte, a name of up to 12
// characters ended by NUL. The method alone tells them apart where it can:
// 10 (crushed) and 11 (distilled) only PAK writes; PAK archives packed with
// ARC's own methods count as ARC.
ArchiveKind arc_family(std::span<const unsigned char> head) {
  if (head.size() < 4 || head[0] != 0x1A || head[1] == 0 || head[1] > 11) return ArchiveKind::none;
  std::size_t end = 2;
  while (end < head.size() && end < 15 && head[end] != 0) {
    // Control characters rule a name out; bytes from 0x80 up pass.
    if (head[end] < 0x20 || head[end] == 0x7F) return ArchiveKind::none;
    ++end;
  }
  // An empty name, or a head that ends before the NUL, is refused.
  if (end == 2 || end >= head.size() || head[end] != 0) return ArchiveKind::none;
  return head[1] >= 10 ? ArchiveKind::pak : ArchiveKind::arc;
}

}  // namespace

ArchiveKind archive_kind(std::span<const unsigned char> head) {
  using namespace std::string_view_literals;
  if (starts_with(head, 0, "PK\x03\x04"sv) || starts_with(head, 0, "PK\x05\x06"sv) ||
      starts_with(head, 0, "PK00PK\x03\x04"sv)) {
    return ArchiveKind::zip;
  }
  if (starts_with(head, 0, "Rar!\x1A\x07"sv)) return ArchiveKind::rar;
  if (starts_with(head, 0, "7z\xBC\xAF\x27\x1C"sv)) return ArchiveKind::seven_zip;
  // The sv suffix keeps the four NULs in the comparison; a plain C string would end after "MSCF".
  if (starts_with(head, 0, "MSCF\0\0\0\0"sv)) return ArchiveKind::cab;
  if (lha_method(head)) return ArchiveKind::lha;
  if (starts_with(head, 0, "\x60\xEA"sv)) return ArchiveKind::arj;
  // Needs 24 bytes of head, the second mark lying at offsets 20 to 23.
  if (starts_with(head, 0, "ZOO "sv) && starts_with(head, 20, "\xDC\xA7\xC4\xFD"sv)) return ArchiveKind::zoo;
  return arc_family(head);
}

bool has_reader(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::zip:
    case ArchiveKind::lha:
    case ArchiveKind::rar:
    case ArchiveKind::seven_zip:
    case ArchiveKind::cab:
      return true;
    case ArchiveKind::none:
    case ArchiveKind::arj:
    case ArchiveKind::arc:
    case ArchiveKind::zoo:
    case ArchiveKind::pak:
      return false;
  }
  // Reached only by a value outside the enumerators.
  return false;
}

std::string_view kind_name(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::none: return "none";
    case ArchiveKind::zip: return "ZIP";
    case ArchiveKind::lha: return "LHA";
    case ArchiveKind::rar: return "RAR";
    case ArchiveKind::seven_zip: return "7Z";
    case ArchiveKind::cab: return "CAB";
    case ArchiveKind::arj: return "ARJ";
    case ArchiveKind::arc: return "ARC";
    case ArchiveKind::zoo: return "ZOO";
    case ArchiveKind::pak: return "PAK";
  }
  return "none";
}

}  // namespace vlm::diz
