// Machine settings that cannot be used, with the built program: each is said on stderr in one
// line naming the setting, its value and the reason, and the call then ends as the door ends a
// call whose port does not open. A local call says nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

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
  const char* Com1;
  const char* Said;
};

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
    ::testing::Values(BadSetting{"tpc:127.0.0.1:9", "SLX_COM1: unknown endpoint \"tpc:127.0.0.1:9\"\n"},
                      BadSetting{"listne:2610", "SLX_COM1: unknown endpoint \"listne:2610\"\n"},
                      // The program has no descriptor 7.
                      BadSetting{"fd:7", "SLX_COM1: cannot open \"fd:7\": descriptor 7 is not open\n"}));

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

}  // namespace
