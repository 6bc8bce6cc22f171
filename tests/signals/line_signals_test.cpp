// Signals to the built program during a remote call (headless, the caller on a real line):
// SIGTERM, SIGINT and SIGHUP at the menu and in a grid end it through the exit chain (exit
// status 128 plus the signal) with the caller's pty set as it was found; a crash (SIGSEGV,
// SIGABRT, ...) and the other signals that end a process (SIGQUIT, SIGPIPE sent from outside,
// SIGUSR1, SIGALRM) end it by that signal, the pty set as found all the same; with the caller on
// stdin and stdout, SIGHUP is the caller hanging up and ends the call as a lost carrier does,
// with its log line and exit code 0; and a caller whose socket or pipe is closed while the
// program writes to it ends the call the same way instead of killing it with SIGPIPE.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/slx_process.h"

namespace {

using slx_process::CallerPty;
using slx_process::Clock;
using slx_process::SameTermios;

// The program as a child with one grid, its COM1 on a descriptor pair the test gives it (stdio),
// or a path.
struct Program : slx_process::Program {
  Program() : slx_process::Program({fixture::ThreeMoveGrid(1)}, 2) {}
  // COM1 as named; with in/out given, those become stdin and stdout (otherwise /dev/null).
  void Start(const std::string& com1, int in = -1, int out = -1) {
    slx_process::Program::Start(com1, slx_process::Descriptors{in, out, -1});
  }
};

// Reads what arrives on fd until it contains the text (or the time is up).
bool Sees(int fd, std::string& seen, const std::string& text, double seconds = 10) {
  auto until = Clock::now() + std::chrono::duration<double>(seconds);
  while (seen.find(text) == std::string::npos && Clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, size_t(n));
  }
  return seen.find(text) != std::string::npos;
}

void Type(int fd, const std::string& keys) { ASSERT_EQ(write(fd, keys.data(), keys.size()), ssize_t(keys.size())); }

struct Case {
  const char* Name;
  int Signal;
  bool InGrid;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.Name; }

class SignalOnALine : public testing::TestWithParam<Case> {};

TEST_P(SignalOnALine, EndsByTheExitChainWithThePtyAsFound) {
  const Case& c = GetParam();
  CallerPty pty;
  ASSERT_TRUE(pty.Open());
  {
    Program slx;
    slx.Start(pty.Name);
    std::string seen;
    ASSERT_TRUE(Sees(pty.Master, seen, "Mary")) << seen;
    if (c.InGrid) {
      Type(pty.Master, "1\r");
      ASSERT_TRUE(Sees(pty.Master, seen, "Your Command")) << seen;
    }
    ASSERT_EQ(kill(slx.Pid(), c.Signal), 0);
    EXPECT_EQ(slx.Wait(10), 128 + c.Signal);
    EXPECT_EQ(slx.Log(), "");
  }
  termios after;
  ASSERT_EQ(tcgetattr(pty.Slave, &after), 0);
  EXPECT_TRUE(SameTermios(pty.Before, after));
}

INSTANTIATE_TEST_SUITE_P(Calls, SignalOnALine,
                         testing::Values(Case{"SigtermAtTheMenu", SIGTERM, false}, Case{"SigtermInAGrid", SIGTERM, true},
                                         Case{"SigintAtTheMenu", SIGINT, false}, Case{"SigintInAGrid", SIGINT, true},
                                         Case{"SighupAtTheMenu", SIGHUP, false}, Case{"SighupInAGrid", SIGHUP, true}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.Name); });

struct Ending {
  const char* Name;
  int Signal;
};
void PrintTo(const Ending& e, std::ostream* os) { *os << e.Name; }

class EndingSignalOnALine : public testing::TestWithParam<Ending> {
 protected:
  void SetUp() override {
    rlimit none{0, 0};  // no core files of the program
    setrlimit(RLIMIT_CORE, &none);
  }
};

TEST_P(EndingSignalOnALine, EndsByTheSignalWithThePtyAsFound) {
  CallerPty pty;
  ASSERT_TRUE(pty.Open());
  {
    Program slx;
    slx.Start(pty.Name);
    std::string seen;
    ASSERT_TRUE(Sees(pty.Master, seen, "Mary")) << seen;
    ASSERT_EQ(kill(slx.Pid(), GetParam().Signal), 0);
    EXPECT_EQ(slx.Wait(10), 128 + GetParam().Signal);
  }
  termios after;
  ASSERT_EQ(tcgetattr(pty.Slave, &after), 0);
  EXPECT_TRUE(SameTermios(pty.Before, after)) << "lflag " << after.c_lflag << " was " << pty.Before.c_lflag;
}

INSTANTIATE_TEST_SUITE_P(Menu, EndingSignalOnALine,
                         testing::Values(Ending{"Segfault", SIGSEGV}, Ending{"Abort", SIGABRT},
                                         Ending{"Buserror", SIGBUS}, Ending{"Sigfpe", SIGFPE}, Ending{"Sigill", SIGILL},
                                         Ending{"Sigquit", SIGQUIT}, Ending{"Sigpipe", SIGPIPE},
                                         Ending{"Sigusr1", SIGUSR1}, Ending{"Sigalrm", SIGALRM}),
                         [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.Name); });

// A signal the program finds ignored when it starts stays ignored (the C library's own two and a
// real-time one among them), while a fault sent from outside ends it all the same.
TEST(IgnoredAtStart, StaysIgnoredButAFaultEndsTheCall) {
  const std::vector<int> ignored = {SIGQUIT, SIGUSR1, SIGPIPE, SIGALRM, SIGSTKFLT, SIGPWR, 32, 33, SIGRTMIN + 3, SIGABRT};
  rlimit none{0, 0};  // no core file of the program
  setrlimit(RLIMIT_CORE, &none);
  CallerPty pty;
  ASSERT_TRUE(pty.Open());
  Program slx;
  slx.IgnoreAtStart(ignored);
  slx.Start(pty.Name);
  std::string seen;
  ASSERT_TRUE(Sees(pty.Master, seen, "Mary")) << seen;
  for (int sig : ignored) {
    if (sig == SIGABRT) continue;
    ASSERT_EQ(kill(slx.Pid(), sig), 0);
  }
  // The call goes on: the menu takes a grid's number and shows its board.
  Type(pty.Master, "1\r");
  ASSERT_TRUE(Sees(pty.Master, seen, "Your Command")) << seen;
  ASSERT_EQ(kill(slx.Pid(), SIGABRT), 0);
  EXPECT_EQ(slx.Wait(10), 128 + SIGABRT);
  termios after;
  ASSERT_EQ(tcgetattr(pty.Slave, &after), 0);
  EXPECT_TRUE(SameTermios(pty.Before, after));
}

// The caller on stdin and stdout: the BBS's SIGHUP says the caller has hung up.
TEST(StdioCaller, SighupIsTheCallerHangingUp) {
  for (bool inGrid : {false, true}) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    Program slx;
    slx.Start("stdio", sv[1], sv[1]);
    close(sv[1]);
    std::string seen;
    ASSERT_TRUE(Sees(sv[0], seen, "Mary")) << seen;
    if (inGrid) {
      Type(sv[0], "1\r");
      ASSERT_TRUE(Sees(sv[0], seen, "Your Command")) << seen;
    }
    ASSERT_EQ(kill(slx.Pid(), SIGHUP), 0);
    EXPECT_EQ(slx.Wait(10), 0) << (inGrid ? "in a grid" : "at the menu");
    EXPECT_TRUE(slx_process::LoggedALostCarrier(slx.Log())) << slx.Log();
    close(sv[0]);
  }
}

// The caller's side closed while the program has output for it: on a socket and on a pipe.
TEST(StdioCaller, AClosedSocketOrPipeIsALostCarrierNotSigpipe) {
  for (bool socket : {true, false}) {
    int keys[2], screen[2];
    ASSERT_EQ(pipe(keys), 0);
    if (socket) ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, screen), 0);
    else ASSERT_EQ(pipe(screen), 0);
    // The far end reads screen[0]; the program writes screen[1] (either end of a socketpair).
    Program slx;
    slx.Start("stdio", keys[0], screen[1]);
    close(keys[0]);
    close(screen[1]);
    std::string seen;
    ASSERT_TRUE(Sees(screen[0], seen, "Mary")) << seen;
    close(screen[0]);
    Type(keys[1], "1\r");  // the grid is drawn for nobody
    EXPECT_EQ(slx.Wait(10), 0) << (socket ? "socket" : "pipe");
    EXPECT_TRUE(slx_process::LoggedALostCarrier(slx.Log())) << slx.Log();
    close(keys[1]);
  }
}

}  // namespace
