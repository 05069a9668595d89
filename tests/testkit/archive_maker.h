#pragma once
// Archives made at test time: ZIP and 7z through libarchive's writer, and the
// formats it cannot write (LHA, CAB, RAR) as one stored member each way the
// format's own headers lay them out, so readers meet every format without a
// binary fixture.
#include <string>
#include <vector>

namespace vlm::test {

struct Member {
  std::string path;
  std::string bytes;
  bool directory = false;
};

enum class Packing { store, deflate };

// A ZIP of the members in their order; with a passphrase every member is
// encrypted (traditional PKWARE encryption).
std::string make_zip(const std::vector<Member>& members, Packing packing = Packing::deflate,
                     const std::string& passphrase = "");
// A 7z archive (LZMA2, solid) of the members.
std::string make_7z(const std::vector<Member>& members);
// Stored members: LHA level 0 ("-lh0-"), a CAB of one uncompressed folder,
// a RAR 4 archive.
std::string make_lha(const std::vector<Member>& members);
std::string make_cab(const std::vector<Member>& members);
std::string make_rar(const std::vector<Member>& members);

}  // namespace vlm::test
