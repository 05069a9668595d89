/*
 * Builds whole archives in memory and returns them as byte strings. ZIP and 7z go through
 * write_with, which lets libarchive's writer append to a string. LHA, CAB and RAR are laid out by
 * hand from little-endian fields, with sizes and checksums worked out once the bytes they cover
 * are complete. These three write each member as a stored file and do not look at its directory
 * flag.
 */
#include "testkit/archive_maker.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace vlm::test {

namespace {

// The write callback for libarchive: the client data is the output string, and returning n reports
// the whole block as taken.
la_ssize_t append_bytes(archive*, void* out, const void* bytes, size_t n) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), n);
  return static_cast<la_ssize_t>(n);
}

// ARCHIVE_WARN is itself negative but leaves the archive usable, so it passes; ARCHIVE_FAILED and
// ARCHIVE_FATAL lie below it and throw.
void check(int r, archive* a) {
  if (r < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(a) ? archive_error_string(a) : "libarchive");
}

std::string write_with(const std::vector<Member>& members, int (*format)(archive*), const char* options,
                       const std::string& passphrase) {
  std::unique_ptr<archive, int (*)(archive*)> a(archive_write_new(), archive_write_free);
  std::string out;
  check(format(a.get()), a.get());
  if (options != nullptr) check(archive_write_set_options(a.get(), options), a.get());
  if (!passphrase.empty()) check(archive_write_set_passphrase(a.get(), passphrase.c_str()), a.get());
  // Without this libarchive may pad the last block to its full size, leaving extra bytes behind
  // the archive.
  check(archive_write_set_bytes_in_last_block(a.get(), 1), a.get());
  check(archive_write_open2(a.get(), &out, nullptr, append_bytes, nullptr, nullptr), a.get());
  for (const Member& m : members) {
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(e.get(), m.path.c_str());
    archive_entry_set_filetype(e.get(), m.directory ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(e.get(), m.directory ? 0755 : 0644);
    archive_entry_set_size(e.get(), m.directory ? 0 : static_cast<la_int64_t>(m.bytes.size()));
    // A fixed time keeps the clock out of the archive.
    archive_entry_set_mtime(e.get(), 820454400, 0);
    check(archive_write_header(a.get(), e.get()), a.get());
    if (!m.directory && !m.bytes.empty()) {
      // This call returns a count of bytes, not a status, so a negative result is turned into one
      // that check throws on.
      if (archive_write_data(a.get(), m.bytes.data(), m.bytes.size()) < 0) check(ARCHIVE_FATAL, a.get());
    }
  }
  check(archive_write_close(a.get()), a.get());
  return out;
}

// Low byte first whatever the host's order: 0x1234 is appended as 0x34, 0x12. Bits above the low
// 16 are dropped.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
// Overwrites two bytes that must already exist; it does not grow the string.
void set16(std::string& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

std::uint32_t crc32_of(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// CRC-16 as LHA keeps it (polynomial 0xA001, reflected, from 0).
std::uint16_t crc16_of(std::string_view bytes) {
  std::uint16_t crc = 0;
  for (unsigned char c : bytes) {
    crc ^= c;
    // The low bit shifted out decides whether the polynomial is mixed in. A single byte 0x01 ends
    // as 0xC0C1 after its eight rounds.
    for (int i = 0; i < 8; ++i) crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
  }
  return crc;
}

}  // namespace

std::string make_zip(const std::vector<Member>& members, Packing packing, const std::string& passphrase) {
  std::string options = packing == Packing::store ? "zip:compression=store" : "zip:compression=deflate";
  if (!passphrase.empty()) options += ",zip:encryption=zipcrypt";
  return write_with(members, archive_write_set_format_zip, options.c_str(), passphrase);
}

std::string make_7z(const std::vector<Member>& members) {
  return write_with(members, archive_write_set_format_7zip, "7zip:compression=lzma2", "");
}

std::string make_lha(const std::vector<Member>& members) {
  std::string out;
  for (const Member& m : members) {
    // Holds the header from the method on. The size and checksum bytes written before it count
    // neither themselves nor the data.
    std::string h;
    h += "-lh0-";
    put32(h, static_cast<std::uint32_t>(m.bytes.size()));
    put32(h, static_cast<std::uint32_t>(m.bytes.size()));
    put32(h, 0x21A00000);  // a DOS date and time
    h += '\x20';
    h += '\x00';  // header level 0
    h += static_cast<char>(m.path.size());
    h += m.path;
    put16(h, crc16_of(m.bytes));
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    // The size has one byte to fit in. The header takes 22 bytes plus the path, so "A.TXT" gives
    // 27 and a path may have at most 233 bytes.
    out += static_cast<char>(h.size());
    out += static_cast<char>(sum & 0xFF);
    out += h;
    out += m.bytes;
  }
  // A header size of zero ends the archive.
  out += '\0';
  return out;
}

std::string make_cab(const std::vector<Member>& members) {
  std::string files;
  std::string data;
  for (const Member& m : members) {
    put32(files, static_cast<std::uint32_t>(m.bytes.size()));
    // Where the member starts in the folder's unpacked data, taken before its bytes are added:
    // members of 10 and 5 bytes start at 0 and 10.
    put32(files, static_cast<std::uint32_t>(data.size()));
    put16(files, 0);  // folder 0
    put16(files, 0x2221);
    put16(files, 0x0000);
    put16(files, 0x20);
    files += m.path;
    files += '\0';
    data += m.bytes;
  }
  // Uncompressed data blocks of at most 32 KiB, without checksums.
  std::string blocks;
  std::uint32_t block_count = 0;
  // Data of 40000 bytes gives blocks of 32768 and 7232. Empty data still gives one block, of size
  // 0.
  for (std::size_t at = 0; at < data.size() || block_count == 0; at += 32768) {
    const std::string piece = data.substr(at, 32768);
    put32(blocks, 0);
    put16(blocks, static_cast<std::uint32_t>(piece.size()));
    put16(blocks, static_cast<std::uint32_t>(piece.size()));
    blocks += piece;
    ++block_count;
    if (data.empty()) break;
  }
  const std::uint32_t header = 36, folder = 8;
  const std::uint32_t files_at = header + folder;
  // Offsets count from the start of the archive. One member "A.TXT" has an entry of 16 + 5 + 1 =
  // 22 bytes, so its data blocks start at 44 + 22 = 66.
  const std::uint32_t data_at = files_at + static_cast<std::uint32_t>(files.size());
  std::string out = "MSCF";
  put32(out, 0);
  put32(out, data_at + static_cast<std::uint32_t>(blocks.size()));
  put32(out, 0);
  put32(out, files_at);
  put32(out, 0);
  out += '\x03';
  out += '\x01';
  put16(out, 1);
  put16(out, static_cast<std::uint32_t>(members.size()));
  put16(out, 0);
  put16(out, 0x1234);
  put16(out, 0);
  put32(out, data_at);
  put16(out, block_count);
  put16(out, 0);  // no compression
  return out + files + blocks;
}

std::string make_rar(const std::vector<Member>& members) {
  // The explicit length keeps the signature's final zero byte, which would otherwise end the
  // string.
  std::string out = std::string("Rar!\x1A\x07\x00", 7);
  auto block = [&out](std::string body) {
    // body starts at HEAD_TYPE; HEAD_SIZE sits at body offset 3.
    set16(body, 3, static_cast<std::uint32_t>(body.size() + 2));
    std::string crc;
    put16(crc, crc32_of(body) & 0xFFFF);
    out += crc + body;
  };
  std::string main;
  main += '\x73';
  put16(main, 0);
  put16(main, 0);
  put16(main, 0);
  put32(main, 0);
  block(main);
  for (const Member& m : members) {
    std::string f;
    f += '\x74';
    put16(f, 0x8000);
    put16(f, 0);
    put32(f, static_cast<std::uint32_t>(m.bytes.size()));
    put32(f, static_cast<std::uint32_t>(m.bytes.size()));
    f += '\x00';  // MS-DOS
    put32(f, crc32_of(m.bytes));
    put32(f, 0x21A00000);
    f += '\x14';  // version 2.0 to unpack
    f += '\x30';  // stored
    put16(f, static_cast<std::uint32_t>(m.path.size()));
    put32(f, 0x20);
    f += m.path;
    block(f);
    // The data follows its header outside HEAD_SIZE and the header's CRC; the CRC-32 stored in the
    // header covers it.
    out += m.bytes;
  }
  std::string end;
  end += '\x7B';
  put16(end, 0x4000);
  put16(end, 0);
  block(end);
  return out;
}

}  // namespace vlm::test
