#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/linux_host.h"
#include "host/serial_endpoint_ports.h"
#include "pc/cpu/io.h"
#include "pc/cpu/memory.h"
#include "pc/devices/uart.h"
#include "pc/dos/dos_drives.h"
#include "pc/files/file_io.h"
#include "pc/machine/load.h"
#include "sim/dos_setup.h"
#include "sim/machine.h"
#include "tests/support/far_end.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int ExitCode = -1;
  std::string Output;  // stdout and stderr
  bool Seen = false;   // the caller saw what was waited for
};

// Runs a program in a directory with extra environment settings; gives up (and fails) when
// it has not ended after a generous while, so that a hang cannot stall the tests. With
// callerSees, COM1 is a socket pair (the program's descriptor 3) whose far end waits until its
// screen shows that text, and the program is then sent SIGTERM.
Outcome RunIn(const std::string& program, const std::string& dir, const std::vector<std::string>& env = {},
              const std::string& callerSees = "") {
  int out[2], line[2] = {-1, -1};
  EXPECT_EQ(::pipe(out), 0);
  if (!callerSees.empty()) {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    if (line[1] >= 0) {
      ::dup2(line[1], 3);
      ::setenv("SLX_COM1", "fd:3", 1);
    }
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  Outcome o;
  if (line[1] >= 0) {
    ::close(line[1]);
    far_end::FarEnd far(line[0]);
    o.Seen = far.Sees(callerSees);
    ::kill(pid, SIGTERM);
  }
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  pollfd p{out[0], POLLIN, 0};
  char buf[256];
  bool ended = false;  // the output was closed: the program has ended
  while (!ended && std::chrono::steady_clock::now() < giveUp) {
    if (::poll(&p, 1, 100) > 0) {
      ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) ended = true;
      else o.Output.append(buf, size_t(n));
    }
  }
  ::close(out[0]);
  if (line[0] >= 0) ::close(line[0]);
  int status = 0;
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << program << " did not end";
    return o;
  }
  ::waitpid(pid, &status, 0);
  o.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return o;
}

std::string CopyProgram(const sim::TempDir& d, const std::string& relative) {
  fs::path to = fs::path(d.Path()) / relative;
  fs::create_directories(to.parent_path());
  fs::copy_file(fs::path(SLX_BUILD_DIR) / "slx", to);
  return to.string();
}

TEST(BuiltProgram, InAnEmptyDirectoryItEndsAtOnceAndQuietly) {
  sim::TempDir d;
  std::string slx = CopyProgram(d, "slx");
  Outcome o = RunIn(slx, d.Path());
  EXPECT_EQ(o.ExitCode, 0);
  EXPECT_EQ(o.Output, "");
  EXPECT_EQ(fs::directory_iterator(d.Path())->path().filename(), "slx");  // nothing written
  EXPECT_EQ(std::distance(fs::directory_iterator(d.Path()), fs::directory_iterator()), 1);
}

TEST(BuiltProgram, ARunTimeErrorIsReportedOnStderr) {
  sim::TempDir d;
  std::string slx = CopyProgram(d, "slx");
  // C: on a directory that does not hold the program: it cannot find its own directory.
  d.MakeDir("elsewhere");
  Outcome o = RunIn(slx, d.Path(), {"SLX_DRIVE_C=" + d.Path() + "/elsewhere"});
  EXPECT_EQ(o.ExitCode, 3);
  EXPECT_EQ(o.Output, "Runtime error 3\n");
}

// The program finds the info file of the directory it runs from, on a mapped drive, and the
// call opens there and waits at the grid menu until stopped. Node directories made of links to
// one program: each link runs from its own directory and reads the info file there.
TEST(BuiltProgram, FindsTheInfoFileOfTheDirectoryItRunsFrom) {
  struct Case {
    const char* What;
    const char* Program;  // where the program is copied
    const char* Link;     // a link to it that is run, or none
    const char* InfoDir;  // the only directory with an info file
  } cases[] = {
      {"the program itself", "bbs/puz/x/slx", nullptr, "bbs/puz/x"},
      {"a link in a node's directory", "bbs/puz/slx/slx", "bbs/puz/node2/slx", "bbs/puz/node2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    sim::TempDir d;
    CopyProgram(d, c.Program);
    if (c.Link) {
      d.MakeDir(fs::path(c.Link).parent_path().string());
      fs::create_symlink(d / c.Program, d / c.Link);
    }
    // A call on COM1 with an hour left.
    d.Write(std::string(c.InfoDir) + "/INFO.1", "Sysop Name\r\nNode Caller\r\n1\r\n38400\r\n38400\r\n60\r\n1\r\n");
    d.Write("bbs/puz/player.dat", std::string(60, '\0'));
    Outcome o = RunIn(d / (c.Link ? c.Link : c.Program), d.Path(), {"SLX_DRIVE_D=" + d.Path()}, "Your Choice, Node?");
    EXPECT_TRUE(o.Seen);
    EXPECT_EQ(o.ExitCode, 128 + SIGTERM);
    EXPECT_EQ(o.Output, "");
  }
}

TEST(MachineSettings, DrivesProgramPathAndCurrentDirectoryComeFromTheEnvironment) {
  sim::TempDir d;
  d.MakeDir("work/here");
  pc::ResetToLoadState();
  std::string old = fs::current_path();
  fs::current_path(d / "work/here");
  ::setenv("SLX_DRIVE_E", d.Path().c_str(), 1);
  host::ApplyMachineSettings();
  ::unsetenv("SLX_DRIVE_E");
  fs::current_path(old);
  EXPECT_EQ(pc::DriveRoot('E'), d.Path());
  EXPECT_EQ(pc::GetDir(0), "E:\\WORK\\HERE");
  std::string buildDos;
  ASSERT_TRUE(pc::HostToDosPath(SLX_BUILD_DIR, buildDos));
  EXPECT_EQ(pc::ProgramPath, buildDos + "\\SLX");
  pc::ResetToLoadState();
}

TEST(MachineSettings, TheProgramsDirectoryIsWhereItWasStartedFromOrAsSet) {
  sim::TempDir d;
  d.MakeDir("door/node3");
  const std::string self = fs::path(SLX_BUILD_DIR) / "test_host";
  fs::create_symlink(self, d / "door/node3/linked");
  struct Case {
    std::string ProgramDir;  // SLX_PROGRAM_DIR, unset when empty
    std::string InvokedAs;
    std::string Path;  // the program's DOS path
    std::string Said;
  };
  // E: holds the door's tree, F: this program's own directory.
  const Case cases[] = {
      {"", "", "F:\\SLX", ""},
      {"", self, "F:\\SLX", ""},
      {"", d / "door/node3/linked", "E:\\DOOR\\NODE3\\SLX", ""},
      {"", d / "door/node3/../node3/linked", "E:\\DOOR\\NODE3\\SLX", ""},
      {"", "/bin/sh", "F:\\SLX", ""},  // a path to another program: this one's own directory
      {d / "door/node3", "", "E:\\DOOR\\NODE3\\SLX", ""},
      {d / "door/none", "", "F:\\SLX", "SLX_PROGRAM_DIR: not a directory: \"" + d / "door/none" + "\""},
      {"/", "", "F:\\SLX", "SLX_PROGRAM_DIR: on no DOS drive: \"/\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ProgramDir + " " + c.InvokedAs);
    sim::Machine host;  // keeps the messages it is given
    ::setenv("SLX_DRIVE_C", "", 1);
    ::setenv("SLX_DRIVE_E", d.Path().c_str(), 1);
    ::setenv("SLX_DRIVE_F", SLX_BUILD_DIR, 1);
    if (!c.ProgramDir.empty()) ::setenv("SLX_PROGRAM_DIR", c.ProgramDir.c_str(), 1);
    host::ApplyMachineSettings(c.InvokedAs.empty() ? nullptr : c.InvokedAs.c_str());
    for (const char* s : {"SLX_DRIVE_C", "SLX_DRIVE_E", "SLX_DRIVE_F", "SLX_PROGRAM_DIR"}) ::unsetenv(s);
    EXPECT_EQ(pc::ProgramPath, c.Path);
    EXPECT_EQ(host.Messages(), c.Said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Said});
  }
  pc::ResetToLoadState();
}

TEST(MachineSettings, AFileSettingMapsOneDosFileOrIsSaid) {
  sim::TempDir d;
  d.Write("puz/PLAYER.DAT", "door");
  d.Write("guest.dat", "guest");
  const std::string good = "E:\\PUZ\\PLAYER.DAT=" + d / "guest.dat";
  const std::pair<std::string, std::string> cases[] = {
      {good, ""},
      {"E:\\PUZ\\PLAYER.DAT", "SLX_FILE: not a DOS file's full path, \"=\" and a host file: \"E:\\PUZ\\PLAYER.DAT\""},
      {"PLAYER.DAT=/x", "SLX_FILE: not a DOS file's full path, \"=\" and a host file: \"PLAYER.DAT=/x\""},
  };
  for (const auto& [setting, said] : cases) {
    SCOPED_TRACE(setting);
    sim::Machine host;
    ::setenv("SLX_DRIVE_E", d.Path().c_str(), 1);
    ::setenv("SLX_FILE", setting.c_str(), 1);
    host::ApplyMachineSettings();
    ::unsetenv("SLX_DRIVE_E");
    ::unsetenv("SLX_FILE");
    pc::ResolvedPath r;
    ASSERT_EQ(pc::ResolveDosPath("E:\\PUZ\\PLAYER.DAT", r), 0);
    EXPECT_EQ(r.Host, said.empty() ? d / "guest.dat" : d / "puz/PLAYER.DAT");
    EXPECT_EQ(host.Messages(), said.empty() ? std::vector<std::string>{} : std::vector<std::string>{said});
  }
  pc::ResetToLoadState();
}

// A caller's byte that the idle wait's first look at the lines brings into the UART ends the
// wait at once: blocking until the next tick would keep the key from the program for up to
// 55 ms. With nothing coming, the wait blocks.
TEST(LinuxHost, AByteReachingTheUartEndsTheIdleWaitAtOnce) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  setenv("SLX_COM1", ("fd:" + std::to_string(fds[0])).c_str(), 1);
  pc::ResetToLoadState();
  {
    host::LinuxHost h;
    pc::CurrentHost = &h;
    pc::PortOut(0x3F9, 0x01);  // the receive interrupt on; the UART meets its line
    ASSERT_EQ(::write(fds[1], "k", 1), 1);
    h.Idle();
    EXPECT_EQ(h.BlockedWaits(), 0);
    EXPECT_EQ(pc::UartAt(1).RxCount, 1);
    EXPECT_EQ(pc::PortIn(0x3F8), 'k');
    h.Idle();
    EXPECT_EQ(h.BlockedWaits(), 1);
    pc::CurrentHost = nullptr;
  }
  host::CloseComLines();
  unsetenv("SLX_COM1");
  ::close(fds[1]);
  pc::ResetToLoadState();
}

TEST(LinuxHost, IdleWaitsForTheNextTickAtMost) {
  // The tick boundaries: every tick is between 54 and 55 ms long.
  int64_t t = 1700000000LL * 1000000;
  for (int i = 0; i < 100; ++i) {
    int64_t next = pc::NextTickTime(t);
    EXPECT_GT(next, t);
    EXPECT_LE(next - t, 54926);
    t = next;
  }
}

}  // namespace
