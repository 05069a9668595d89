#pragma once
// Which archive format a file is, told from its first bytes, never from its
// name: a CD holds archives under any extension and other files under
// archive extensions.
#include <cstddef>
#include <span>
#include <string_view>

namespace vlm::diz {

enum class ArchiveKind {
  none,  // no archive this program knows
  zip,
  lha,
  rar,
  seven_zip,
  cab,
  // Formats of the BBS era that no reader here unpacks; only counted.
  arj,
  arc,
  zoo,
  pak,
};

// How many leading bytes archive_kind() looks at.
constexpr std::size_t archive_head_bytes = 32;

// The format whose signature `head` (the file's first bytes, fewer when the
// file is shorter) starts with.
ArchiveKind archive_kind(std::span<const unsigned char> head);

// Whether the description inside can be read.
bool has_reader(ArchiveKind kind);

// "ZIP", "LHA", ... as reports name the format.
std::string_view kind_name(ArchiveKind kind);

}  // namespace vlm::diz
