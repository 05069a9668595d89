// Files on DOS paths: byte-exact reads and writes, what may be opened, and
// every failure as an ordinary result with its DOS-style code.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dos/errors.h"
#include "dos/internal/failure.h"
#include "dos/files.h"
#include "dos_tree.h"
#include "support/unprivileged.h"
#include "testkit/dos_faults.h"

namespace vlm::test {
namespace {

namespace fs = std::filesystem;
using Files = DosTree;

// Holds each byte value once, 0x00 to 0xFF in order, so NUL, LF, CR and 0x1A are among them.
// Text-mode translation, C-string handling or stopping at an end-of-file character would change
// what comes back.
std::string all_bytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

// Collects pieces until read_line returns false. It does so at the end of the file and on a failed
// read alike, so callers that care which it was check failed() afterwards.
std::vector<std::string> pieces(dos::File& f, std::size_t max_chars) {
  std::vector<std::string> out;
  std::string piece;
  while (f.read_line(piece, max_chars)) out.push_back(piece);
  return out;
}

TEST_F(Files, ReadLineGivesPiecesAsFgetsDoes) {
  using P = std::vector<std::string>;
  struct Case {
    std::string content;
    // Counts the characters of a piece itself, not a terminator as the size given to fgets does:
    // with 4, "abc\n" comes back as one piece, with 3 as "abc" and then "\n".
    std::size_t max;
    P expected;
  } cases[] = {
      {"abcdefghij\nxy\n\nlast", 4, P{"abcd", "efgh", "ij\n", "xy\n", "\n", "last"}},
      {"abc\n", 3, P{"abc", "\n"}},
      {"abc\n", 4, P{"abc\n"}},
      {"ab\r\ncd\r\n", 100, P{"ab\r\n", "cd\r\n"}},
      {std::string("a\0b\nc\0", 6), 10, P{std::string("a\0b\n", 4), std::string("c\0", 2)}},
      {"xyz", 1, P{"x", "y", "z"}},
      {"", 10, P{}},
  };
  // The file is stored in lower case and opened in upper case, so each round also depends on the
  // lookup ignoring case.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.content));
    put("t.txt", c.content);
    dos::File f = dos::open("D:\\T.TXT", dos::Mode::read);
    ASSERT_TRUE(f.is_open());
    EXPECT_EQ(pieces(f, c.max), c.expected);
    // Running into the end of the file is how the loop in pieces() normally stops, and it must not
    // count as a failure.
    EXPECT_FALSE(f.failed());
  }
}

// A limit of 0 gives false at once and empties the string, yet consumes nothing: the next reads
// still start at "a".
TEST_F(Files, ReadLineWithNoRoomReadsNothing) {
  put("t.txt", "abc");
  dos::File f = dos::open("D:\\T.TXT", dos::Mode::read);
  std::string piece = "old";
  EXPECT_FALSE(f.read_line(piece, 0));
  EXPECT_EQ(piece, "");
  EXPECT_EQ(pieces(f, 10), std::vector<std::string>{"abc"});
}

TEST_F(Files, BytesGoOutAndComeBackUnchanged) {
  ASSERT_TRUE(fs::exists(on_d("")));
  {
    dos::File f = dos::open("D:\\OUT.BIN", dos::Mode::write);
    ASSERT_TRUE(f.is_open());
    EXPECT_TRUE(f.write(all_bytes()));
    EXPECT_TRUE(f.write("\r\n"));
    // 256 byte values plus CR and LF. The length is asked for before the close, so it has to
    // include bytes not yet handed to the host.
    EXPECT_EQ(f.length(), 258);
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(f.close()) << "closing a closed file";
  }
  EXPECT_EQ(host_names(""), std::vector<std::string>{"OUT.BIN"}) << "created with the name given";
  EXPECT_EQ(read_file(on_d("OUT.BIN")), all_bytes() + "\r\n");

  dos::File in = dos::open("D:\\out.bin", dos::Mode::read);
  ASSERT_TRUE(in.is_open());
  EXPECT_EQ(in.length(), 258);
  // Larger than the file, so that the second read comes up short: 200 bytes, then the 58 that are
  // left of 258.
  std::string buffer(300, '?');
  EXPECT_EQ(in.read(buffer.data(), 200), 200u);
  EXPECT_EQ(in.read(buffer.data() + 200, 100), 58u);
  buffer.resize(258);
  EXPECT_EQ(buffer, all_bytes() + "\r\n");
  // A read at the end gives 0 bytes, and the check below keeps that apart from an error.
  EXPECT_EQ(in.read(buffer.data(), 10), 0u);
  EXPECT_FALSE(in.failed());
}

TEST_F(Files, WriteReplacesAndAppendAdds) {
  put("log.txt", "old contents\r\n");
  {
    dos::File f = dos::open("D:\\LOG.TXT", dos::Mode::append);
    ASSERT_TRUE(f.write("more\r\n"));
    ASSERT_TRUE(f.close());
  }
  EXPECT_EQ(read_file(on_d("log.txt")), "old contents\r\nmore\r\n");
  {
    // Opening for writing empties the existing file but keeps its host name: the result is read
    // back under the lower-case "log.txt".
    dos::File f = dos::open("D:\\LOG.TXT", dos::Mode::write);
    ASSERT_TRUE(f.write("new\r\n"));
    ASSERT_TRUE(f.close());
  }
  EXPECT_EQ(read_file(on_d("log.txt")), "new\r\n");
  {
    // No such file exists yet. Append creates it, and its length counts from 0: five letters, CR
    // and LF make 7.
    dos::File f = dos::open("D:\\NEW.ALL", dos::Mode::append);
    ASSERT_TRUE(f.write("first\r\n"));
    EXPECT_EQ(f.length(), 7);
  }  // closed by the destructor
  EXPECT_EQ(read_file(on_d("NEW.ALL")), "first\r\n");
}

// A read at an offset sees every byte written, those still buffered too, and
// moves neither where the next read nor where the next append goes.
TEST_F(Files, ReadAtReadsFromAnOffsetAndMovesNothing) {
  put("a.all", "0123456789");
  {
    dos::File f = dos::open("D:\\A.ALL", dos::Mode::append);
    ASSERT_TRUE(f.write("abc"));
    std::string buffer(8, '?');
    // Ten bytes on disk and three just written make 13, so 8 bytes asked for at offset 8 give only
    // 5: "89" from the disk and "abc" from the writer.
    EXPECT_EQ(f.read_at(8, buffer.data(), buffer.size()), 5u);
    EXPECT_EQ(buffer.substr(0, 5), "89abc");
    EXPECT_EQ(f.read_at(13, buffer.data(), 4), 0u) << "at the end";
    EXPECT_EQ(f.read_at(40, buffer.data(), 4), 0u) << "past the end";
    // Written after three reads at other offsets; the whole file checked below shows that it still
    // landed right behind "abc".
    ASSERT_TRUE(f.write("de"));
    EXPECT_FALSE(f.failed());
    EXPECT_TRUE(f.close());
  }
  EXPECT_EQ(read_file(on_d("a.all")), "0123456789abcde");

  dos::File in = dos::open("D:\\A.ALL", dos::Mode::read);
  std::string piece;
  ASSERT_TRUE(in.read_line(piece, 4));
  EXPECT_EQ(piece, "0123");
  std::string two(2, '?');
  // The sequential position is 4 here. Offset 12 holds "cd", and the next read_line must go on
  // with "4567", not from 14.
  EXPECT_EQ(in.read_at(12, two.data(), 2), 2u);
  EXPECT_EQ(two, "cd");
  ASSERT_TRUE(in.read_line(piece, 4));
  EXPECT_EQ(piece, "4567");

  // A read call like any other for injected faults.
  dos::inject_faults({.fail_read_at = 1, .error_code = 11});
  // Faults count calls from the moment they are injected: the reads made earlier in this test do
  // not use up the 1.
  EXPECT_EQ(in.read_at(0, two.data(), 2), 0u);
  EXPECT_TRUE(in.failed());
  // The list was not cleared in this test, so it also shows that the empty reads at and past the
  // end reported nothing.
  EXPECT_EQ(hook_codes, std::vector<int>{11});
  dos::clear_faults();

  dos::File out = dos::open("D:\\W.TXT", dos::Mode::write);
  ASSERT_TRUE(out.write("xy"));
  EXPECT_EQ(out.read_at(0, two.data(), 2), 0u) << "a file open for writing only";
  EXPECT_TRUE(out.failed());
}

// A long run writes a line at a time; the lines reach the host in large
// blocks, not a system call per few kilobytes.
TEST_F(Files, WrittenLinesGoOutInLargeBlocks) {
  // 40 bytes a line, so each loop of 1000 writes 40,000 bytes and both together the 80,000
  // expected at the end.
  const std::string line(40, 'x');
  for (dos::Mode mode : {dos::Mode::append, dos::Mode::write}) {
    const std::string name = mode == dos::Mode::append ? "LONG.ALL" : "LONG.LOG";
    dos::File f = dos::open("D:\\" + name, mode);
    ASSERT_TRUE(f);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(f.write(line));
    // A size of 0 means the whole 40,000 bytes are still held in memory, so a block has to be
    // larger than that.
    EXPECT_EQ(fs::file_size(on_d(name)), 0u) << "40,000 bytes went out before a block was full";
    // The move happens while those bytes are unwritten. They must travel with the file and go out
    // exactly once, or the final size is not 80,000.
    dos::File moved = std::move(f);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(moved.write(line));
    ASSERT_TRUE(moved.close());
    EXPECT_EQ(fs::file_size(on_d(name)), 80000u);
  }
}

TEST_F(Files, MovedFileStaysOpenOnce) {
  dos::File a = dos::open("D:\\M.TXT", dos::Mode::write);
  ASSERT_TRUE(a.write("12"));
  // "12" may still be buffered when the file moves, first by construction and then by assignment.
  // The content "1234" shows that nothing was lost, doubled or reordered on the way, and the
  // moved-from object refuses writes.
  dos::File b = std::move(a);
  EXPECT_FALSE(a.is_open());
  EXPECT_FALSE(a.write("x"));
  ASSERT_TRUE(b.write("34"));
  dos::File c;
  c = std::move(b);
  EXPECT_TRUE(c.close());
  EXPECT_EQ(read_file(on_d("M.TXT")), "1234");
}

TEST_F(Files, OnlyRegularFilesOpenForReadingAndNothingBlocks) {
  mkdir_d("games");
  // Nobody opens the other end, so a plain blocking open of this FIFO would hang the test instead
  // of failing it.
  ASSERT_EQ(::mkfifo(on_d("pipe").c_str(), 0600), 0);
  // The link has to be judged by what it points to; a check of the link itself would not find the
  // FIFO.
  fs::create_symlink(on_d("pipe"), on_d("linked"));
  for (const char* path : {"D:\\GAMES", "D:\\PIPE", "D:\\LINKED", "D:\\", "D:\\MISSING.TXT"}) {
    SCOPED_TRACE(path);
    const dos::File in = dos::open(path, dos::Mode::read);
    EXPECT_FALSE(in.is_open());
    // -1 stands for a failure that is no device error, which is why the hook list is still empty
    // at the end.
    EXPECT_EQ(in.open_failure().code, -1);
  }
  // Writing to a FIFO without a reader would block as well.
  for (dos::Mode mode : {dos::Mode::write, dos::Mode::append}) {
    for (const char* path : {"D:\\PIPE", "D:\\GAMES"}) {
      const dos::File out = dos::open(path, mode);
      EXPECT_FALSE(out.is_open());
      EXPECT_EQ(out.open_failure().code, -1);
    }
  }
  EXPECT_TRUE(hook_codes.empty()) << "no device error";
  // Neither was replaced by a regular file.
  struct stat st {};
  // lstat does not follow links, so this looks at the very entry that was refused.
  ASSERT_EQ(::lstat(on_d("pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Another program reading a FIFO sees the end of its data once a writer has
// come and gone; a refused open must not have been that writer.
TEST_F(Files, RefusedFifoIsNotOpenedEvenBriefly) {
  ASSERT_EQ(::mkfifo(on_d("pipe").c_str(), 0600), 0);
  // O_NONBLOCK lets this open return without a writer. With a reader present an open for writing
  // would succeed at once, so the refusal cannot come from the FIFO lacking one.
  const int reader = ::open(on_d("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  for (dos::Mode mode : {dos::Mode::write, dos::Mode::append}) {
    EXPECT_FALSE(dos::open("D:\\PIPE", mode).is_open());
  }
  pollfd p{reader, POLLIN, 0};
  // The timeout of 0 makes this a mere look at the present state, and a result of 0, no events, is
  // the expected one.
  ASSERT_GE(::poll(&p, 1, 0), 0);
  // Linux reports a hangup on the reading end only after a writer has connected and left, so even
  // an open closed again immediately would show here.
  EXPECT_EQ(p.revents & POLLHUP, 0) << "a writer was connected to the FIFO";
  ::close(reader);
}

TEST_F(Files, RemoveDeletesFilesOnly) {
  put("a.txt", "x");
  mkdir_d("empty");
  EXPECT_TRUE(dos::remove("D:\\A.TXT"));
  EXPECT_FALSE(fs::exists(on_d("a.txt")));
  EXPECT_FALSE(dos::remove("D:\\A.TXT"));
  // The folder is empty, so a host call that also removes empty directories would succeed; it must
  // be refused for being a folder.
  EXPECT_FALSE(dos::remove("D:\\EMPTY"));
  EXPECT_TRUE(fs::is_directory(on_d("empty")));
  EXPECT_FALSE(dos::remove("Q:\\A.TXT"));
}

TEST_F(Files, RenameReplacesTheTarget) {
  put("cd.tmp", "new list");
  put("cd.dat", "old list");
  EXPECT_TRUE(dos::rename("D:\\CD.TMP", "D:\\CD.DAT"));
  // One entry is left, under the replaced file's own spelling: the rename asked for CD.DAT, but
  // the existing "cd.dat" is reused rather than a case twin made beside it.
  EXPECT_EQ(host_names(""), std::vector<std::string>{"cd.dat"});
  EXPECT_EQ(read_file(on_d("cd.dat")), "new list");
  // A failed rename must not touch the target first, so the list is read again afterwards.
  EXPECT_FALSE(dos::rename("D:\\CD.TMP", "D:\\CD.DAT")) << "source gone";
  EXPECT_EQ(read_file(on_d("cd.dat")), "new list");
  // A rename that cannot reach its target leaves the source where it was.
  EXPECT_FALSE(dos::rename("D:\\CD.DAT", "Q:\\CD.DAT"));
  EXPECT_TRUE(fs::exists(on_d("cd.dat")));
}

// Each change that fails says why: the DOS code the screens show and the
// host's errno the command line words.
TEST_F(Files, FailedChangesCarryTheirCodeAndErrno) {
  using Change = std::function<dos::Status()>;
  // The change is stored as a function because it must run inside the loop, after the tree has
  // been set up for its round.
  struct Case {
    const char* name;
    Change change;
    int code;
    int host_errno;
  };
  // Builds a change that runs later, so the faults are captured by copy. They are injected after
  // the open, which leaves the open itself undisturbed, and cleared before returning so that no
  // later case meets them.
  const auto write_then_close = [](const dos::Faults& faults) {
    return [faults]() -> dos::Status {
      dos::File f = dos::open("D:\\OUT.TXT", dos::Mode::write);
      dos::inject_faults(faults);
      const dos::Status written = f.write("bytes");
      const dos::Status closed = f.close();
      dos::clear_faults();
      // The close says the same reason as a write that lost the bytes.
      if (!written && written.failure().host_errno != closed.failure().host_errno) return dos::Failure{99, 0};
      // The close's status is the one compared with the table. If write and close gave different
      // errnos, the code 99 above is returned instead, which no case expects.
      return closed;
    };
  };
  // Codes of 0 and up are device errors and -1 is everything else, so 0 is a real code here and
  // not success. A file that never opened passes on its open failure through write, which is how
  // the row for a file where a folder is gets EISDIR.
  const Case cases[] = {
      {"remove of nothing", [] { return dos::remove("D:\\GONE.TXT"); }, -1, ENOENT},
      {"remove of a folder", [] { return dos::remove("D:\\EMPTY"); }, -1, EISDIR},
      {"rename of nothing", [] { return dos::rename("D:\\GONE.TXT", "D:\\B.TXT"); }, -1, ENOENT},
      {"rename onto a folder", [] { return dos::rename("D:\\A.TXT", "D:\\FULL"); }, -1, EISDIR},
      {"folder where a file is", [] { return dos::make_directory("D:\\A.TXT"); }, -1, EEXIST},
      {"file where a folder is", [] { return dos::open("D:\\EMPTY", dos::Mode::write).write("x"); }, -1, EISDIR},
      {"full disk", write_then_close({.fail_write_at = 1, .error_code = -1, .host_errno = ENOSPC}), -1, ENOSPC},
      {"read-only disk", write_then_close({.fail_write_at = 1, .error_code = 0, .host_errno = EROFS}), 0, EROFS},
      {"last flush", write_then_close({.fail_close_at = 1, .error_code = 12, .host_errno = EIO}), 12, EIO},
      {"cut to a length below 0", [] { return dos::open("D:\\A.TXT", dos::Mode::overwrite).truncate(-1); }, -1,
       EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("a.txt", "x");
    mkdir_d("empty");
    // Gives FULL an entry, so the rename onto it meets a folder that is not empty.
    put("full/b.txt", "y");
    // The setup is done and the change comes next, so what the list holds afterwards belongs to
    // this case alone.
    hook_codes.clear();
    const dos::Status done = c.change();
    EXPECT_FALSE(done);
    EXPECT_EQ(done.failure().code, c.code);
    EXPECT_EQ(done.failure().host_errno, c.host_errno);
    // Only a device error goes to the hook.
    EXPECT_EQ(hook_codes, c.code >= 0 ? std::vector<int>{c.code} : std::vector<int>{});
  }

  // A lock another open holds is no failure of the disk.
  dos::File holder = dos::open("D:\\A.TXT", dos::Mode::append);
  ASSERT_TRUE(holder.try_lock());
  // The temporary file is a separate open in the same process, and it is gone after this
  // statement; only its status is kept.
  const dos::Status second = dos::open("D:\\A.TXT", dos::Mode::append).try_lock();
  EXPECT_FALSE(second);
  EXPECT_EQ(second.failure().code, -1);
  EXPECT_EQ(second.failure().host_errno, EWOULDBLOCK);
  // Writing to what never opened says why it did not open.
  dos::File none = dos::open("D:\\NOWHERE\\X.TXT", dos::Mode::write);
  ASSERT_FALSE(none);
  // Compared with the file's own open failure instead of a fixed errno: what matters is that the
  // write repeats the reason.
  EXPECT_EQ(none.write("x").failure().host_errno, none.open_failure().host_errno);
  EXPECT_TRUE(dos::make_directory("D:\\EMPTY")) << "a folder already there is no failure";
}

// As a user the folder refuses: permission denied, not "missing".
TEST_F(Files, ARefusingFolderSaysPermissionDenied) {
  mkdir_d("locked");
  put("locked/old.txt", "x");
  // Read and search remain, writing does not: names in the folder can be found but none added,
  // renamed or removed.
  ASSERT_EQ(::chmod(on_d("locked").c_str(), 0555), 0);
  // Root is not held back by permission bits, so the calls must run as an ordinary user. An empty
  // result means that could not be arranged, and the test is skipped.
  const std::optional<bool> as_expected = as_unprivileged_user(tmp.path, [&] {
    const std::vector<dos::Status> refused = {
        dos::open("D:\\LOCKED\\NEW.TXT", dos::Mode::write).write("x"),
        dos::make_directory("D:\\LOCKED\\SUB"),
        dos::rename("D:\\LOCKED\\OLD.TXT", "D:\\LOCKED\\NEW.TXT"),
        dos::remove("D:\\LOCKED\\OLD.TXT"),
    };
    // The body hands back a single bool, so the details of a wrong status go to stderr.
    bool all = true;
    for (const dos::Status& s : refused) {
      if (s || s.failure().host_errno != EACCES || s.failure().code != -1) {
        all = false;
        std::fprintf(stderr, "ok %d, code %d, errno %d\n", s.ok(), s.failure().code, s.failure().host_errno);
      }
    }
    return all && hook_codes.empty();
  });
  ::chmod(on_d("locked").c_str(), 0755);
  if (!as_expected) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_TRUE(*as_expected);
}

TEST_F(Files, InjectedFaultsFailTheNthCallAndReportTheCode) {
  put("in.txt", "line one\nline two\n");
  // Counted from 1, and only that call fails: the first and third opens succeed, the second is
  // refused with code 2.
  dos::inject_faults({.fail_open_at = 2, .error_code = 2});
  EXPECT_TRUE(dos::open("D:\\IN.TXT", dos::Mode::read).is_open());
  const dos::File refused = dos::open("D:\\IN.TXT", dos::Mode::read);
  EXPECT_FALSE(refused.is_open());
  EXPECT_EQ(refused.open_failure().code, 2);
  EXPECT_TRUE(dos::open("D:\\IN.TXT", dos::Mode::read).is_open());
  EXPECT_EQ(hook_codes, std::vector<int>{2});

  hook_codes.clear();
  // Injecting again starts a new count, so the opens and reads before this do not matter.
  dos::inject_faults({.fail_read_at = 2, .error_code = 11});
  {
    dos::File f = dos::open("D:\\IN.TXT", dos::Mode::read);
    std::string line;
    EXPECT_TRUE(f.read_line(line, 100));
    EXPECT_FALSE(f.read_line(line, 100));
    EXPECT_TRUE(f.failed());
    char buffer[4];
    // failed() stays set after the second read, but it does not block later reads.
    EXPECT_EQ(f.read(buffer, 4), 4u) << "only the second read call fails";
    // Close answers for written bytes only, so an earlier read error does not make it fail.
    EXPECT_TRUE(f.close()) << "nothing was written";
  }
  EXPECT_EQ(hook_codes, std::vector<int>{11});

  hook_codes.clear();
  dos::inject_faults({.fail_write_at = 2, .error_code = 0});
  {
    dos::File f = dos::open("D:\\OUT.TXT", dos::Mode::write);
    EXPECT_TRUE(f.write("one\r\n"));
    const dos::Status second = f.write("two\r\n");
    EXPECT_FALSE(second);
    EXPECT_EQ(second.failure().code, 0);
    // The write after the failed one succeeds, yet the failure sticks: failed() stays true and
    // close returns the second write's code.
    EXPECT_TRUE(f.write("three\r\n"));
    EXPECT_TRUE(f.failed());
    const dos::Status closed = f.close();
    EXPECT_FALSE(closed) << "an earlier write failed";
    EXPECT_EQ(closed.failure().code, 0) << "and says why";
  }
  // One entry for one lost write; the failing close repeats the code to its caller but does not
  // report it to the hook again.
  EXPECT_EQ(hook_codes, std::vector<int>{0});

  // A fault that is no device error fails all the same, without the hook.
  hook_codes.clear();
  dos::inject_faults({.fail_open_at = 1, .error_code = -1});
  const dos::File no_device = dos::open("D:\\IN.TXT", dos::Mode::read);
  EXPECT_FALSE(no_device.is_open());
  EXPECT_EQ(no_device.open_failure().code, -1);
  EXPECT_TRUE(hook_codes.empty());

  dos::clear_faults();
  EXPECT_TRUE(dos::open("D:\\IN.TXT", dos::Mode::read).is_open());
}

TEST_F(Files, WriteLimitCutsTheOutputAcrossFiles) {
  // The 8 bytes are shared by all files: 5 to the first and 2 to the second leave 1. Of "6789"
  // only the "6" goes out, which fails the write, and "c" then finds no room at all.
  dos::inject_faults({.write_limit = 8, .error_code = 12});
  dos::File a = dos::open("D:\\A.TXT", dos::Mode::write);
  dos::File b = dos::open("D:\\B.TXT", dos::Mode::write);
  EXPECT_TRUE(a.write("12345"));
  EXPECT_TRUE(b.write("ab"));
  EXPECT_TRUE(hook_codes.empty());
  EXPECT_FALSE(a.write("6789")) << "only one more byte fits";
  EXPECT_FALSE(b.write("c"));
  EXPECT_FALSE(a.close());
  const dos::Status b_closed = b.close();
  EXPECT_FALSE(b_closed);
  EXPECT_EQ(read_file(on_d("A.TXT")), "123456");
  EXPECT_EQ(read_file(on_d("B.TXT")), "ab");
  EXPECT_EQ(b_closed.failure().code, 12);
  // One report for each of the two failed writes; the two failing closes add none.
  EXPECT_EQ(hook_codes, (std::vector<int>{12, 12}));
}

// The lock a job takes on a file it writes must keep every other job out,
// one that takes the same lock included: in this process through another
// open of the file, and in another process.
TEST_F(Files, ASecondHolderOfTheProgramsLockIsRefused) {
  put("HELD.TXT", "x");
  dos::File first = dos::open("D:\\HELD.TXT", dos::Mode::append);
  dos::File second = dos::open("D:\\HELD.TXT", dos::Mode::read);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first.try_lock());
  // The lock must belong to the open and not to the process. A classic POSIX record lock would be
  // granted here, since a process never conflicts with itself.
  EXPECT_FALSE(second.try_lock()) << "another open of the file took the lock as well";

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child opens the file anew, because a descriptor inherited through fork shares the
    // parent's open file description and with it a lock tied to that.
    dos::File other = dos::open("D:\\HELD.TXT", dos::Mode::append);
    const char verdict = other && other.try_lock() ? 'y' : 'n';
    ::_exit(::write(ready[1], &verdict, 1) == 1 ? 0 : 1);
  }
  // Neither of the child's answers, so a read that brings nothing cannot pass for one.
  char verdict = '?';
  EXPECT_EQ(::read(ready[0], &verdict, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(verdict, 'n') << "another process took the lock as well";

  // The child has been waited for by now, so the first holder is the only one left in the way of
  // the second.
  ASSERT_TRUE(first.close());
  EXPECT_TRUE(second.try_lock()) << "a closed file holds no lock";
}

TEST_F(Files, HostErrorsBecomeDosCodes) {
  // Pairs a host errno with its DOS code. Errno 0 must give -1, because code 0 already means a
  // read-only disk.
  struct Case {
    int err;
    int code;
  } cases[] = {{EROFS, 0}, {ENOMEDIUM, 2}, {ENXIO, 2}, {ENODEV, 2}, {EIO, 12},
               {ENOENT, -1}, {EACCES, -1}, {ENOSPC, -1}, {0, -1}};
  for (const Case& c : cases) EXPECT_EQ(dos::detail::code_of_errno(c.err), c.code) << c.err;
}

TEST_F(Files, DevicesCannotBeOpened) {
  if (::access("/dev/null", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/null";
  // Makes the host's /dev the drive X:, so that X:\NULL leads to /dev/null, a character device and
  // no regular file. Opening it would otherwise succeed in all three modes, as the access check
  // above makes sure.
  fs::create_directory_symlink("/dev", tmp.path / "drives" / "X");
  for (dos::Mode mode : {dos::Mode::read, dos::Mode::write, dos::Mode::append}) {
    EXPECT_FALSE(dos::open("X:\\NULL", mode).is_open());
  }
}

}  // namespace
}  // namespace vlm::test
