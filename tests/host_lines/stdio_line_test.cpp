#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>

#include <cstring>

#include "host/linux_host.h"
#include "host/serial_endpoint_open.h"
#include "host/serial_endpoint_ports.h"
#include "tests/support/line_helpers.h"

namespace {

using lines_test::Bytes;

// Runs body in a child whose stdin and stdout are fd; returns the child's exit code.
template <typename Body>
int InChildOnStdio(int fd, Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, 0);
    dup2(fd, 1);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(StdioLine, TheCallerOnStdinAndStdout) {
  lines_test::SocketPair sp;
  lines_test::WriteAll(sp.Peer, Bytes("ping"));
  int code = InChildOnStdio(sp.Line, [] {
    std::string error;
    auto line = host::OpenEndpoint("stdio", error);
    if (!line || line->InFd() != 0 || line->OutFd() != 1) return 1;
    auto got = lines_test::ReceiveFromLine(*line, 4);
    if (got != Bytes("ping")) return 2;
    auto out = Bytes("pong");
    line->Send(out.data(), out.size());
    line.reset();  // written at the end; stdin and stdout stay open
    if (fcntl(0, F_GETFD) < 0 || fcntl(1, F_GETFD) < 0) return 3;
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(lines_test::ReadExactly(sp.Peer, 4), Bytes("pong"));
}

// SIGHUP with the caller on stdio is the caller hanging up: only the stdio line loses its
// carrier, and a program without one is told so (it then ends as for any stop signal).
TEST(StdioLine, AHangUpDropsTheCarrierOfTheStdioLineOnly) {
  lines_test::SocketPair caller, other, third;
  int code = InChildOnStdio(caller.Line, [&] {
    setenv("SLX_COM1", "stdio", 1);
    setenv("SLX_COM2", ("fd:" + std::to_string(other.Line)).c_str(), 1);
    host::CloseComLines();
    host::EndpointLine* one = host::ComLine(1);
    host::EndpointLine* two = host::ComLine(2);
    if (!one || !two || !(one->ModemInputs() & pc::LineDcd)) return 1;
    if (!host::HangUpStdioLines()) return 2;
    if (one->ModemInputs() & pc::LineDcd) return 3;
    if (!(two->ModemInputs() & pc::LineDcd)) return 4;
    host::CloseComLines();
    setenv("SLX_COM1", ("fd:" + std::to_string(third.Line)).c_str(), 1);  // fd lines own theirs
    unsetenv("SLX_COM2");
    if (!host::ComLine(1) || host::HangUpStdioLines()) return 5;
    host::CloseComLines();
    return 0;
  });
  EXPECT_EQ(code, 0);
}

TEST(StdioLine, ATerminalOnStdinIsHandedBackAsFound) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before;
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  int flags = fcntl(slave, F_GETFL);
  int code = InChildOnStdio(slave, [] {
    std::string error;
    auto line = host::OpenEndpoint("stdio", error);
    if (!line || !line->IsTty()) return 1;
    termios raw;
    tcgetattr(0, &raw);
    if (raw.c_lflag & (ICANON | ECHO)) return 2;
    return 0;  // the line ends with the child's scope
  });
  EXPECT_EQ(code, 0);
  termios after;
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(fcntl(slave, F_GETFL), flags);  // the shared descriptor blocks again
  close(master);
  close(slave);
}

TEST(LinuxHostLines, PumpsAndWaitsWriteWhatTheLinesGathered) {
  lines_test::SocketPair sp;
  setenv("SLX_COM1", ("fd:" + std::to_string(sp.Line)).c_str(), 1);
  host::CloseComLines();
  {
    host::LinuxHost h;
    pc::SerialLine* line = h.Line(1);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(h.Line(1), line);
    // A pump writes a batch once one is gathered; a wait writes whatever is there first.
    const auto batch = lines_test::RandomBytes(host::EndpointLine::BatchBytes, 3);
    ASSERT_EQ(line->Send(batch.data(), batch.size()), batch.size());
    h.Pump();
    EXPECT_EQ(lines_test::ReadExactly(sp.Peer, batch.size()), batch);
    auto out = Bytes("menu");
    line->Send(out.data(), out.size());
    h.Idle();
    EXPECT_EQ(lines_test::ReadExactly(sp.Peer, 4), out);
    // A caller who hangs up during a wait: the carrier is gone when the wait ends.
    uint8_t b[4], e[4];
    line->Receive(b, e, 4);
    sp.ClosePeer();
    h.Idle();
    EXPECT_EQ(line->ModemInputs() & pc::LineDcd, 0);
  }
  host::CloseComLines();
  unsetenv("SLX_COM1");
}

}  // namespace
