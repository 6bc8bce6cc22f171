// Machine settings that cannot be used, with the built program: each is said on stderr in one
// line naming the setting, its value and the reason, and the call then ends as the door ends a
// call whose port does not open. A local call says nothing.
#include <gtest/gtest.h>
#include <pty.h>
#include <sched.h>
#include <sys/mount.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "tests/support/far_end.h"
#include "tests/support/line_helpers.h"
#include "tests/support/slx_process.h"

namespace {

using slx_process::Descriptors;
using slx_process::Program;

// The program's stderr, read once it has ended.
struct Stderr {
  int Fd[2] = {-1, -1};
  Stderr() { EXPECT_EQ(pipe(Fd), 0); }
  ~Stderr() {
    for (int fd : Fd)
      if (fd >= 0) close(fd);
  }
  Descriptors ForProgram() const { return Descriptors{-1, -1, -1, Fd[1]}; }
  std::string Take() {
    close(Fd[1]);
    Fd[1] = -1;
    return lines_test::ReadAvailableText(Fd[0]);
  }
};

struct BadSetting {
  const char* Name;
  const char* Com1;
  const char* Said;
};
void PrintTo(const BadSetting& b, std::ostream* os) { *os << b.Name; }

class SetUpError : public ::testing::TestWithParam<BadSetting> {};

TEST_P(SetUpError, IsSaidAndTheDoorEndsAsWithoutAPort) {
  Program slx;
  Stderr err;
  slx.Start(GetParam().Com1, err.ForProgram());
  EXPECT_EQ(slx.Wait(30), 0);
  EXPECT_EQ(err.Take(), GetParam().Said);
  EXPECT_TRUE(slx.Log().ends_with(" SLX Node 1 Newcomer Async Structure was NOT initialized properly!\r\n"))
      << slx.Log();
}

INSTANTIATE_TEST_SUITE_P(
    Com1, SetUpError,
    ::testing::Values(BadSetting{"Tpc", "tpc:127.0.0.1:9", "SLX_COM1: unknown endpoint \"tpc:127.0.0.1:9\"\n"},
                      BadSetting{"Listne", "listne:2610", "SLX_COM1: unknown endpoint \"listne:2610\"\n"},
                      // The program has no descriptor 7.
                      BadSetting{"ClosedFd", "fd:7", "SLX_COM1: cannot open \"fd:7\": descriptor 7 is not open\n"}),
    [](const testing::TestParamInfo<BadSetting>& info) { return std::string(info.param.Name); });

TEST(SetUpErrors, ALocalCallSaysNothing) {
  Program slx;
  // Port 0 and no time left: the call opens and ends at once, through the door's own end.
  slx_process::WriteFile(slx.Door() / "slx/INFO.1",
                         "Joe Sysop\r\nMary Smith\r\n0\r\n0\r\n0\r\n0\r\n1\r\nTest BBS\r\n\r\n\r\n0\r\n\r\n");
  Stderr err;
  slx.StartUnset(err.ForProgram());
  EXPECT_EQ(slx.Wait(30), 0);
  EXPECT_EQ(err.Take(), "");
  EXPECT_NE(slx.Log(), "");  // it did run the call
}

// The PC's default for COM1 is /dev/ttyS0, which on many machines is the system's console:
// unset, it is not opened when it is; named outright, it is. The program runs in a private
// mount namespace where a pty stands in for /dev/ttyS0 and a file for the kernel's list of
// console ttys, so the real ones are never touched.
TEST(SetUpErrors, TheSystemsConsoleIsNoDefaultComPort) {
  if (geteuid() != 0 || access("/dev/ttyS0", F_OK) != 0) GTEST_SKIP() << "needs root and a /dev/ttyS0 to bind over";
  int master = -1, slave = -1;
  char pty[128];
  ASSERT_EQ(openpty(&master, &slave, pty, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "the default");
    Program slx;
    const std::string active = (slx.Door() / "console-active").string();
    slx_process::WriteFile(active, "tty0 ttyS0\n");
    slx.BeforeExec = [&] {
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount(pty, "/dev/ttyS0", nullptr, MS_BIND, nullptr) != 0 ||
          mount(active.c_str(), "/sys/class/tty/console/active", nullptr, MS_BIND, nullptr) != 0)
        _exit(125);
    };
    Stderr err;
    if (named) {
      slx.Start("/dev/ttyS0", err.ForProgram());
      far_end::FarEnd caller(master);
      EXPECT_TRUE(caller.Sees("Your Choice")) << caller.Screen() << err.Take();
      close(master);  // the caller hangs up
      master = -1;
      EXPECT_EQ(slx.Wait(30), 0);
      continue;
    }
    slx.StartUnset(err.ForProgram());
    const int code = slx.Wait(30);
    if (code == 125) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(err.Take(), "SLX_COM1: \"/dev/ttyS0\" (the default while SLX_COM1 is unset) is the system's console and "
                          "is not opened: set SLX_COM1 to the caller's line\n");
    EXPECT_TRUE(slx.Log().ends_with(" Async Structure was NOT initialized properly!\r\n")) << slx.Log();
    EXPECT_TRUE(lines_test::ReadAvailable(master).empty());
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_TRUE(after.c_iflag == before.c_iflag && after.c_oflag == before.c_oflag &&
                after.c_cflag == before.c_cflag && after.c_lflag == before.c_lflag);
  }
  close(slave);
}

}  // namespace
