// The journal of appends on its own: a run that dies with it (its object
// gone without end()) is put back by the next repair, exactly to what the
// journal recorded and only for the files it recorded.
#include "dos/append_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dos_tree.h"

namespace vlm::test {
namespace {

namespace fs = std::filesystem;

// The handles are members so that they outlast the journal of a run that died and a test can begin
// again on them. The older lengths are 14 bytes for the script and 12 for the list, line ends
// included.
struct AppendJournalTest : DosTree {
  // SCRIPTS\A.BBS and SCRIPTS\A.ALL with older bytes, open for appending.
  void SetUp() override {
    DosTree::SetUp();
    tmp.write("SCRIPTS/A.BBS", "older script\r\n");
    tmp.write("SCRIPTS/A.ALL", "older list\r\n");
    script = dos::open("SCRIPTS\\A.BBS", dos::Mode::append);
    list = dos::open("SCRIPTS\\A.ALL", dos::Mode::append);
    ASSERT_TRUE(script && list);
  }
  // A run that writes a torn line to both and dies: its journal stays.
  void die_appending(bool list_created = false) {
    dos::AppendJournal journal;
    std::vector<std::string> repairs;
    // begin() comes before the first write, since it records the lengths to go back to. The flag
    // beside each file says whether the run made it.
    ASSERT_EQ(journal.begin("SCRIPTS\\A.BBS", {{&script, false}, {&list, list_created}}, repairs),
              dos::AppendJournal::Begin::begun);
    EXPECT_TRUE(repairs.empty());
    EXPECT_TRUE(tmp.exists("SCRIPTS/A.BBS.journal"));
    ASSERT_TRUE(script.write("(TR_CDDIR)  1  D:\\GAMES\r\nHALF.ZIP  12") && script.settle());
    ASSERT_TRUE(list.write("1  |HALF") && list.settle());
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    // The iterator gives names in no fixed order, hence the sort. Comparing the whole list also
    // shows that no journal or temporary file stayed.
    for (const auto& e : fs::directory_iterator(tmp.path / "SCRIPTS")) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  dos::File script, list;
};

TEST_F(AppendJournalTest, ARunThatDiedIsCutBackToItsRecordedLengths) {
  die_appending();
  const std::vector<std::string> lines = dos::repair_interrupted_appends("SCRIPTS");
  EXPECT_EQ(tmp.read("SCRIPTS/A.BBS"), "older script\r\n");
  EXPECT_EQ(tmp.read("SCRIPTS/A.ALL"), "older list\r\n");
  ASSERT_EQ(lines.size(), 1u);
  const std::string bbs = (tmp.path / "SCRIPTS/A.BBS").string();
  const std::string all = (tmp.path / "SCRIPTS/A.ALL").string();
  EXPECT_EQ(lines[0], "repaired what a run that did not finish left: " + bbs + " cut back to 14 bytes, " + all +
                          " cut back to 12 bytes");
  EXPECT_EQ(names(), (std::vector<std::string>{"A.ALL", "A.BBS"}));
  // Nothing more to repair.
  EXPECT_TRUE(dos::repair_interrupted_appends("SCRIPTS").empty());
}

TEST_F(AppendJournalTest, AJournalALivingRunHoldsIsLeftAlone) {
  dos::AppendJournal journal;
  std::vector<std::string> repairs;
  ASSERT_EQ(journal.begin("SCRIPTS\\A.BBS", {{&script, false}}, repairs), dos::AppendJournal::Begin::begun);
  ASSERT_TRUE(script.write("half") && script.settle());
  EXPECT_TRUE(dos::repair_interrupted_appends("SCRIPTS").empty());
  EXPECT_EQ(tmp.read("SCRIPTS/A.BBS"), "older script\r\nhalf");
  // A second run on the same file is kept out while the first lives.
  dos::AppendJournal second;
  // The wait for a held journal has an end: begin() returns held instead of blocking for good.
  EXPECT_EQ(second.begin("SCRIPTS\\A.BBS", {{&script, false}}, repairs), dos::AppendJournal::Begin::held);
  // end() marks the appends as finished: the journal goes and the bytes stay.
  EXPECT_TRUE(journal.end());
  EXPECT_FALSE(tmp.exists("SCRIPTS/A.BBS.journal"));
  EXPECT_EQ(tmp.read("SCRIPTS/A.BBS"), "older script\r\nhalf");
}

// Another run's repair holds the journal for moments: a new run waits for
// it rather than giving up.
TEST_F(AppendJournalTest, ANewRunWaitsOutARepairInProgress) {
  die_appending();
  // The pipe tells the parent that the child has the lock. Without it begin() might run first and
  // meet no lock at all.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child opens the journal itself because a flock belongs to the open file, and a
    // descriptor inherited through fork() would share the parent's lock. It is left open, so the
    // lock ends with the process, about 80 ms after the report.
    const int fd = ::open((tmp.path / "SCRIPTS/A.BBS.journal").c_str(), O_RDONLY);
    const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const char c = held ? 'y' : 'n';
    if (::write(ready[1], &c, 1) != 1) ::_exit(1);
    ::usleep(80 * 1000);
    ::_exit(0);
  }
  char c = '?';
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  dos::AppendJournal next;
  std::vector<std::string> repairs;
  // Gets through once the child has let go, then finds the dead run's journal and repairs from it
  // first, hence the one line in repairs.
  EXPECT_EQ(next.begin("SCRIPTS\\A.BBS", {{&script, false}}, repairs), dos::AppendJournal::Begin::begun);
  EXPECT_EQ(repairs.size(), 1u);
  EXPECT_EQ(tmp.read("SCRIPTS/A.BBS"), "older script\r\n");
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_TRUE(next.end());
}

TEST_F(AppendJournalTest, ANewRunRepairsTheJournalItFindsBeforeTakingLengths) {
  die_appending();
  dos::AppendJournal next;
  std::vector<std::string> repairs;
  ASSERT_EQ(next.begin("SCRIPTS\\A.BBS", {{&script, false}, {&list, false}}, repairs),
            dos::AppendJournal::Begin::begun);
  EXPECT_EQ(repairs.size(), 1u);
  EXPECT_EQ(tmp.read("SCRIPTS/A.BBS"), "older script\r\n");
  // The torn text is 37 bytes, so a length taken before the repair would have been 51, and a later
  // repair would have kept the torn bytes.
  EXPECT_EQ(script.length(), 14);
  EXPECT_TRUE(next.end());
}

TEST_F(AppendJournalTest, OnlyTheFilesRecordedAreCutAndFilesTheRunMadeGo) {
  die_appending(true);
  // The script file was replaced by another since: it is left alone.
  fs::remove(tmp.path / "SCRIPTS/A.BBS");
  tmp.write("SCRIPTS/A.BBS", "someone else's file, longer than before");
  const std::vector<std::string> lines = dos::repair_interrupted_appends("SCRIPTS");
  EXPECT_EQ(tmp.read("SCRIPTS/A.BBS"), "someone else's file, longer than before");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("A.BBS left alone: another file has its name now"), std::string::npos) << lines[0];
  // The list had 12 bytes when the journal was made; recorded as made by
  // the run, it is cut back, and only a list the run left empty would go.
  EXPECT_EQ(tmp.read("SCRIPTS/A.ALL"), "older list\r\n");
}

TEST_F(AppendJournalTest, SomethingElseThanAFileByTheNameIsNotOpened) {
  die_appending();
  fs::remove(tmp.path / "SCRIPTS/A.BBS");
  // Opening a FIFO can block until its other end is opened, so a repair that opened the name
  // before looking at what it is could hang here. The list in the same journal is still cut back.
  ASSERT_EQ(::mkfifo((tmp.path / "SCRIPTS/A.BBS").c_str(), 0600), 0);
  const std::vector<std::string> lines = dos::repair_interrupted_appends("SCRIPTS");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("A.BBS left alone: another file has its name now"), std::string::npos) << lines[0];
  EXPECT_EQ(tmp.read("SCRIPTS/A.ALL"), "older list\r\n");
}

TEST_F(AppendJournalTest, AFileTheRunMadeIsRemoved) {
  tmp.write("SCRIPTS/NEW.ALL", "");
  dos::File made = dos::open("SCRIPTS\\NEW.ALL", dos::Mode::append);
  ASSERT_TRUE(made);
  {
    dos::AppendJournal journal;
    std::vector<std::string> repairs;
    // NEW.ALL is recorded with 0 bytes and as made by the run, so the repair deletes it rather
    // than leaving an empty file.
    ASSERT_EQ(journal.begin("SCRIPTS\\A.BBS", {{&script, false}, {&made, true}}, repairs),
              dos::AppendJournal::Begin::begun);
    ASSERT_TRUE(made.write("1  |HALF") && made.settle());
  }
  const std::vector<std::string> lines = dos::repair_interrupted_appends("SCRIPTS");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("NEW.ALL removed: the run had made it"), std::string::npos) << lines[0];
  EXPECT_EQ(names(), (std::vector<std::string>{"A.ALL", "A.BBS"}));
}

// Once the replacements are recorded the run counts as finished: the next
// one completes the renames instead of cutting back.
TEST_F(AppendJournalTest, RecordedReplacementsAreCompleted) {
  tmp.write("SCRIPTS/A.BBS.77-1.tmp", "new script\r\n");
  tmp.write("SCRIPTS/A.ALL.77-2.tmp", "new list\r\n");
  const std::string dir = (tmp.path / "SCRIPTS").string() + "/";
  {
    dos::AppendJournal journal;
    std::vector<std::string> repairs;
    ASSERT_EQ(journal.begin("SCRIPTS\\A.BBS", {{&script, false}, {&list, false}}, repairs),
              dos::AppendJournal::Begin::begun);
    ASSERT_TRUE(script.write("new script\r\n") && script.settle());
    // Each pair is a source and its target. Both temporary files are whole before this call, since
    // from here on a repair goes forward from them.
    ASSERT_TRUE(journal.record_replacements({{dir + "A.BBS.77-1.tmp", dir + "A.BBS"}, {dir + "A.ALL.77-2.tmp", dir + "A.ALL"}}));
    // Killed after the first rename.
    ASSERT_EQ(::rename((dir + "A.BBS.77-1.tmp").c_str(), (dir + "A.BBS").c_str()), 0);
  }
  // The first source is already gone, which the repair takes as a rename done, so only A.ALL is
  // left to complete.
  const std::vector<std::string> lines = dos::repair_interrupted_appends("SCRIPTS");
  EXPECT_EQ(tmp.read("SCRIPTS/A.BBS"), "new script\r\n");
  EXPECT_EQ(tmp.read("SCRIPTS/A.ALL"), "new list\r\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"A.ALL", "A.BBS"}));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("A.ALL replaced by the run's whole conversion"), std::string::npos) << lines[0];
}

TEST_F(AppendJournalTest, AJournalCutShortIsARunThatAppendedNothing) {
  // The journal has to be whole before the first append, so one that breaks off, even within a
  // file line, means that nothing was added. It is removed without a report, as is a text that is
  // no journal.
  for (const std::string text : {"", "velmora append journal 1\n", "velmora append journal 1\nfile 0 1 2 3 4 /x",
                                 "something else entirely\n"}) {
    SCOPED_TRACE(text);
    tmp.write("SCRIPTS/A.BBS.journal", text);
    EXPECT_TRUE(dos::repair_interrupted_appends("SCRIPTS").empty());
    EXPECT_FALSE(tmp.exists("SCRIPTS/A.BBS.journal"));
    EXPECT_EQ(tmp.read("SCRIPTS/A.BBS"), "older script\r\n");
  }
}

TEST_F(AppendJournalTest, LeftoverTemporaryFilesGoUnlessTheirWriterLives) {
  std::string live_path;
  dos::File live = dos::create_beside("SCRIPTS\\A.BBS", live_path);
  ASSERT_TRUE(live);
  // A leftover's name ends in two numbers joined by a hyphen and then .tmp: 4242-7.tmp fits,
  // 1-2.txt and x-7.tmp do not.
  tmp.write("SCRIPTS/A.BBS.4242-7.tmp", "left by a dead run");
  tmp.write("SCRIPTS/NOTE.1-2.txt", "not one of ours");
  tmp.write("SCRIPTS/A.BBS.x-7.tmp", "not one of ours either");
  dos::remove_leftover_temporaries("SCRIPTS");
  EXPECT_FALSE(tmp.exists("SCRIPTS/A.BBS.4242-7.tmp"));
  EXPECT_TRUE(fs::exists(dos::resolve(live_path).value()));
  EXPECT_TRUE(tmp.exists("SCRIPTS/NOTE.1-2.txt"));
  EXPECT_TRUE(tmp.exists("SCRIPTS/A.BBS.x-7.tmp"));
  // The process itself goes on running, so it is the open handle that protects the file, and
  // closing it lets the next sweep take it.
  live.close();
  dos::remove_leftover_temporaries("SCRIPTS");
  EXPECT_FALSE(fs::exists(dos::resolve(live_path).value()));
}

}  // namespace
}  // namespace vlm::test
