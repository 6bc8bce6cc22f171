/*
 * Checks the run time's text and record files on top of the emulated DOS calls, by preparing bytes
 * on the host and reading them through pc:: files, or the reverse. A file is assigned a name,
 * opened with Reset, Rewrite or Append, used and closed. An error either ends the program or, with
 * IoChecks off, waits until IOResult takes it, so tests that carry on after a failure switch the
 * checks off first. Further tests count DOS writes, limit the file size and fork processes to show
 * that an appended line arrives whole or not at all.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "pc/dos/dos_errors.h"
#include "pc/dos/dos_files.h"
#include "pc/files/file_io.h"
#include "pc/files/record_file.h"
#include "pc/files/text_file.h"
#include "pc/runtime/counted_string.h"
#include "pc/runtime/runtime.h"
#include "sim/dos_setup.h"
#include "sim/machine.h"

namespace {

struct FilesTest : ::testing::Test {
  sim::Machine m;
  sim::TempDir d;
  FilesTest() { sim::MountDrive('D', d); }

  std::vector<std::string> ReadAll(std::string_view dosName) {
    pc::TextFile f;
    pc::Assign(f, dosName);
    pc::Reset(f);
    std::vector<std::string> lines;
    // The end is tested before each read, so an empty file gives no lines while a lone line feed
    // gives one empty line.
    while (!pc::Eof(f)) {
      pc::CountedString<255> s;
      pc::ReadLn(f, s);
      lines.push_back(s.Str());
    }
    pc::Close(f);
    return lines;
  }
};

using Lines = std::vector<std::string>;

TEST_F(FilesTest, TextLinesEndAtCrLfLfOrCrAndTheTextAtCtrlZ) {
  struct Case {
    // Where a letter that is also a hex digit follows \x1A, the literal is split in two; otherwise
    // the 'a' of "after" would become part of the escape.
    std::string Bytes;
    Lines Expected;
  } cases[] = {
      {"one\r\ntwo\nthree\rfour", {"one", "two", "three", "four"}},
      {"one\r\n\r\nthree\r\n", {"one", "", "three"}},
      {"one\r\ntwo\r\n\x1A" "after", {"one", "two"}},
      {"one\x1Atwo", {"one"}},
      {"", {}},
      {"\n", {""}},
      // a CR LF split between two reads of the file's buffer is one line end
      {std::string(127, 'a') + "\r\nnext", {std::string(127, 'a'), "next"}},
  };
  for (const Case& c : cases) {
    d.Write("t.txt", c.Bytes);
    EXPECT_EQ(ReadAll("D:\\T.TXT"), c.Expected) << testing::PrintToString(c.Bytes);
  }
}

TEST_F(FilesTest, LongLinesAreCutAndTheRestSkipped) {
  d.Write("t.txt", std::string(300, 'x') + "\r\nsecond\r\n");
  Lines lines = ReadAll("D:\\T.TXT");
  // The 45 letters beyond the 255 that fit are dropped up to the line end. Had they stayed, they
  // would come back as a line of their own.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(255, 'x'));
  EXPECT_EQ(lines[1], "second");
}

TEST_F(FilesTest, WrittenLinesEndInCrLfAndAppendGoesToTheEndOfTheText) {
  pc::TextFile f;
  pc::Assign(f, "D:\\LOG.TXT");
  pc::Rewrite(f);
  pc::WriteLn(f, "first");
  pc::Write(f, std::string(200, 'b'));  // more than the buffer holds
  pc::WriteLn(f);
  pc::Close(f);
  EXPECT_EQ(d.Read("LOG.TXT"), "first\r\n" + std::string(200, 'b') + "\r\n");

  // The Ctrl-Z marks the end of the text, so appending starts on top of it and the marker is gone
  // afterwards.
  d.Write("old.txt", "abc\r\n\x1A");
  pc::Assign(f, "D:\\OLD.TXT");
  pc::Append(f);
  pc::WriteLn(f, "def");
  pc::Close(f);
  EXPECT_EQ(d.Read("old.txt"), "abc\r\ndef\r\n");

  // With no line end in the old text, the new text joins its last line.
  d.Write("plain.txt", "abc");
  pc::Assign(f, "D:\\PLAIN.TXT");
  pc::Append(f);
  pc::WriteLn(f, "def");
  pc::Close(f);
  EXPECT_EQ(d.Read("plain.txt"), "abcdef\r\n");
}

// Appends one line through the run time's text file, as the door's log does.
void AppendLine(std::string_view dosName, std::string_view line) {
  pc::TextFile f;
  pc::Assign(f, dosName);
  // The file is opened and closed for each line, so every call looks for the end anew and finds
  // what other processes have added. The tests create the file beforehand.
  pc::Append(f);
  pc::WriteLn(f, line);
  pc::Close(f);
}

TEST_F(FilesTest, AnAppendedLineIsOneWriteWhateverItsLength) {
  d.Write("log.txt", "");
  std::string expected;
  // With CR LF, 126 and 127 letters make 128 and 129 bytes; 300 is more than a counted string of
  // 255 can hold.
  for (size_t length : {10, 126, 127, 200, 255, 300}) {
    int before = sim::CountDosCalls(pc::DosCall::Write, "LOG.TXT");
    std::string line(length, char('a' + length % 26));
    AppendLine("D:\\LOG.TXT", line);
    EXPECT_EQ(sim::CountDosCalls(pc::DosCall::Write, "LOG.TXT"), before + 1) << length;
    expected += line + "\r\n";
  }
  EXPECT_EQ(d.Read("log.txt"), expected);
}

// The disk fills in the middle of the line (here the file size limit, as a disk with 6 bytes
// left): the error is reported and the file keeps its length, so the next line starts where it
// should.
TEST_F(FilesTest, AnAppendThatFailsPartWayLeavesTheFileAsItWas) {
  const std::string old(4090, 'o');
  d.Write("slx.log", old);
  pc::IoChecks = false;
  struct FileSizeLimit {
    rlimit saved{};
    sighandler_t signal;
    // The signal is ignored before the limit drops. Its default action would kill the process,
    // whereas now the write just fails.
    explicit FileSizeLimit(rlim_t bytes) : signal(::signal(SIGXFSZ, SIG_IGN)) {
      getrlimit(RLIMIT_FSIZE, &saved);
      rlimit limit = saved;
      // Only the soft limit is lowered. The hard one stays, so the destructor can raise the soft
      // limit again without privileges.
      limit.rlim_cur = bytes;
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
      setrlimit(RLIMIT_FSIZE, &saved);
      ::signal(SIGXFSZ, signal);
    }
  };
  const std::string line = "> 24-Dec 23:59:58 SLX Node 1 Carla Carrier Dropped, returning to BBS.";
  {
    FileSizeLimit full(4096);
    AppendLine("D:\\SLX.LOG", line);
    EXPECT_EQ(pc::IOResult(), pc::RtDiskWriteError);
    EXPECT_EQ(pc::DosOpenHandles(), 0);
    std::string log = d.Read("slx.log");
    EXPECT_EQ(log.size(), old.size()) << log.substr(4080);
  }
  // The limit ended with the block above, so this line fits, and it must follow the old text with
  // no fragment of the failed one between them.
  AppendLine("D:\\SLX.LOG", line);
  EXPECT_EQ(pc::IOResult(), 0);
  std::string log = d.Read("slx.log");
  EXPECT_TRUE(log == old + line + "\r\n") << log.substr(4080);
}

// Nodes of a BBS append to the one log at the same time: every line arrives whole, none is
// lost or overwritten.
TEST_F(FilesTest, ProcessesAppendingAtOnceLoseAndTearNoLine) {
  d.Write("slx.log", "");
  // Within this test Lines is a number and hides the vector type of that name.
  constexpr int Processes = 4, Lines = 500;
  auto lineOf = [](int process, int i) {
    std::string line = "> node " + std::to_string(process) + " line " + std::to_string(i) + " ";
    // Padding brings each line to 250 bytes. The process and line numbers at its start make it
    // unique, so the expected set holds 4 * 500 = 2000 entries.
    line.resize(250, char('a' + (process * 7 + i) % 26));
    return line;
  };
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < Processes; ++p) {
    pid_t pid = fork();
    if (pid == 0) {
      char go;
      // The child must close its own copy of the writing end, or its read below would never see
      // the pipe close.
      close(start[1]);
      if (read(start[0], &go, 1) != 0) _exit(2);  // all begin together, when the pipe closes
      pc::IoChecks = false;
      for (int i = 0; i < Lines; ++i) {
        AppendLine("D:\\SLX.LOG", lineOf(p, i));
        if (pc::IOResult() != 0) _exit(1);
      }
      // Leaving with _exit skips the destructors, so a child does not take down the fixture it
      // shares with its parent, nor run on into the rest of the test.
      _exit(0);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  close(start[0]);
  // This releases the children: once no writing end is open, their reads return 0.
  close(start[1]);
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::string> expected, found;
  for (int p = 0; p < Processes; ++p)
    for (int i = 0; i < Lines; ++i) expected.insert(lineOf(p, i));
  std::string log = d.Read("slx.log");
  size_t count = 0;
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find("\r\n", at);
    // A tail without a line end still counts as a line, so a torn last line shows up in the
    // comparison.
    if (end == std::string::npos) end = log.size();
    found.insert(log.substr(at, end - at));
    ++count;
    at = end + 2;
  }
  // The count is needed besides the sets, which would hide a line that was written twice.
  EXPECT_EQ(count, expected.size());
  EXPECT_TRUE(found == expected) << found.size() << " different lines of " << expected.size();
}

TEST_F(FilesTest, WithChecksOffTheErrorWaitsForIOResult) {
  pc::IoChecks = false;
  pc::TextFile f;
  pc::Assign(f, "D:\\NONE.TXT");
  pc::Reset(f);
  pc::Close(f);  // does nothing while an error waits
  EXPECT_EQ(pc::IOResult(), pc::DosFileNotFound);
  EXPECT_EQ(pc::IOResult(), 0);
  // IOResult has cleared the error, so this Close really runs and finds the file not open.
  pc::Close(f);
  EXPECT_EQ(pc::IOResult(), pc::RtFileNotOpen);

  sim::FailDos(pc::DosCall::Write, "LOG.TXT", 29);
  pc::Assign(f, "D:\\LOG.TXT");
  pc::Rewrite(f);
  pc::WriteLn(f, "x");
  pc::Close(f);
  EXPECT_EQ(pc::IOResult(), 29);
  EXPECT_EQ(pc::DosOpenHandles(), 0);
}

void OpenMissingFile() {
  pc::TextFile f;
  pc::Assign(f, "D:\\NONE.TXT");
  pc::Reset(f);
  // Reached only if Reset returned, in which case the exit code would be 0 instead of the error's
  // number.
  pc::Halt(0);
}

TEST_F(FilesTest, WithChecksOnAFailureEndsTheProgram) {
  m.Start(OpenMissingFile);
  ASSERT_TRUE(m.Ended());
  EXPECT_EQ(m.ExitCode(), pc::DosFileNotFound);
  ASSERT_EQ(m.Messages().size(), 1u);
  EXPECT_EQ(m.Messages()[0], "Runtime error 2");
}

TEST_F(FilesTest, RecordFilesCountWholeRecordsAndReadPastTheEndIsError100) {
  std::string bytes;
  for (int i = 0; i < 10; ++i) bytes += std::string(60, char('0' + i));
  // The file has 619 bytes: ten records of 60 and 19 bytes over, which FileSize leaves out.
  bytes += std::string(19, 'z');
  d.Write("player.dat", bytes);
  pc::IoChecks = false;
  pc::RecordFile f;
  pc::Assign(f, "D:\\PLAYER.DAT");
  pc::Reset(f, 60);
  ASSERT_EQ(pc::IOResult(), 0);
  EXPECT_EQ(pc::FileSize(f), 10u);
  char rec[60];
  pc::Seek(f, 9);
  pc::Read(f, rec);
  EXPECT_EQ(pc::IOResult(), 0);
  EXPECT_EQ(std::string(rec, 60), std::string(60, '9'));
  EXPECT_EQ(pc::FilePos(f), 10u);
  // Position 10 equals the count of whole records, so this is the end despite the 19 bytes behind
  // it.
  EXPECT_TRUE(pc::Eof(f));
  pc::Seek(f, 0);
  pc::Read(f, rec);
  EXPECT_EQ(rec[0], '0');
  pc::Seek(f, 10);
  pc::Read(f, rec);  // only 19 bytes there
  EXPECT_EQ(pc::IOResult(), pc::RtDiskReadError);
  pc::Close(f);
  EXPECT_EQ(pc::IOResult(), 0);
}

TEST_F(FilesTest, RecordFilesOpenWithFileMode) {
  d.Write("player.dat", std::string(60, 'p'));
  ASSERT_EQ(pc::DosSetAttributes("D:\\PLAYER.DAT", pc::AttrReadOnly), 0);
  pc::IoChecks = false;
  pc::RecordFile f;
  pc::Assign(f, "D:\\PLAYER.DAT");
  pc::Reset(f, 60);  // FileMode 2: read/write
  EXPECT_EQ(pc::IOResult(), pc::DosAccessDenied);
  // Reset looks at this global when it opens, so the same assigned file can now be opened for
  // reading only.
  pc::FileMode = pc::OpenRead | pc::ShareDenyNone;
  pc::Reset(f, 60);
  EXPECT_EQ(pc::IOResult(), 0);
  EXPECT_EQ(pc::FileSize(f), 1u);
  pc::Close(f);
}

}  // namespace
