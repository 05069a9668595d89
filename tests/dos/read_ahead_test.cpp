// Files opened for reading are read ahead in blocks: pieces and reads must
// come out as if byte by byte, across block edges and mixed with each other.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "dos/errors.h"
#include "dos/files.h"
#include "dos_tree.h"

namespace vlm::test {
namespace {

using ReadAhead = DosTree;

// The next piece as fgets with a buffer of max + 1 gives it, NULs kept.
std::string next_piece(const std::string& all, std::size_t& pos, std::size_t max) {
  std::string out;
  while (pos < all.size() && out.size() < max) {
    out += all[pos++];
    if (out.back() == '\n') break;
  }
  return out;
}

// Lines of many lengths, a NUL and a line of 40,000 bytes, so that block
// edges fall inside lines, on line ends and inside long lines.
std::string sample() {
  std::string s;
  for (int i = 0; i < 700; ++i) {
    s += std::string(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26));
    if (i == 350) s += std::string("\0mid", 4);
    s += i % 3 == 0 ? "\r\n" : "\n";
  }
  s += std::string(40000, 'L') + "\n";
  s += "no line end at the close";
  return s;
}

TEST_F(ReadAhead, PiecesMatchByteByByteReading) {
  const std::string all = sample();
  put("big.txt", all);
  for (std::size_t max : {std::size_t{1}, std::size_t{49}, std::size_t{499}, std::size_t{100000}}) {
    SCOPED_TRACE(max);
    dos::File f = dos::open("D:\\BIG.TXT", dos::Mode::read);
    ASSERT_TRUE(f.is_open());
    std::size_t pos = 0;
    std::string piece;
    std::size_t count = 0;
    while (f.read_line(piece, max)) {
      const std::string expected = next_piece(all, pos, max);
      ASSERT_EQ(piece, expected) << "piece " << count;
      ++count;
    }
    EXPECT_EQ(pos, all.size()) << "everything was handed out";
    EXPECT_FALSE(f.failed());
    EXPECT_FALSE(f.read_line(piece, max)) << "end of file stays";
  }
}

TEST_F(ReadAhead, ReadsAndPiecesShareOnePosition) {
  const std::string all = sample();
  put("big.txt", all);
  dos::File f = dos::open("D:\\BIG.TXT", dos::Mode::read);
  ASSERT_TRUE(f.is_open());
  std::size_t pos = 0;
  std::string piece;
  // Alternate pieces with reads of sizes that end inside and past a block.
  const std::size_t reads[] = {3, 700, 20000, 1, 16384, 5};
  for (std::size_t n : reads) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(f.read_line(piece, 499));
    ASSERT_EQ(piece, next_piece(all, pos, 499));
    std::string buffer(n, '?');
    const std::size_t got = f.read(buffer.data(), n);
    const std::size_t expected = std::min(n, all.size() - pos);
    ASSERT_EQ(got, expected);
    EXPECT_EQ(buffer.substr(0, got), all.substr(pos, got));
    pos += got;
  }
  std::string rest;
  while (f.read_line(piece, 499)) rest += piece;
  EXPECT_EQ(rest, all.substr(pos));
  EXPECT_FALSE(f.failed());
}

// A file whose reading fails on the host (the process's own memory gives an
// I/O error at address 0) is a failure with its code, never an empty file.
TEST_F(ReadAhead, HostReadErrorIsNoEndOfFile) {
  std::error_code ec;
  std::filesystem::create_directory_symlink("/proc/self", tmp.path / "drives" / "P", ec);
  dos::File f = dos::open("P:\\MEM", dos::Mode::read);
  if (ec || !f) GTEST_SKIP() << "no /proc/self/mem to read";
  std::string piece = "old";
  EXPECT_FALSE(f.read_line(piece, 49));
  EXPECT_TRUE(f.failed());
  // Reported with its code as the device error it is.
  EXPECT_EQ(hook_codes, std::vector<int>{12});
}

}  // namespace
}  // namespace vlm::test
