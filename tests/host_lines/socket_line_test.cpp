#include <gtest/gtest.h>

#include <csignal>

#include "tests/support/line_helpers.h"

namespace {

using lines_test::Bytes;
using lines_test::LineOn;
using lines_test::SocketPair;

constexpr uint8_t Connected = pc::LineCts | pc::LineDsr | pc::LineDcd;

TEST(SocketLine, BytesBothWaysWithCarrier) {
  SocketPair sp;
  auto line = LineOn(sp.Line);
  EXPECT_EQ(line->ModemInputs(), Connected);
  uint32_t bps = 38400;
  uint8_t lcr = 0x03;
  line->InitialFormat(bps, lcr);  // a socket has no speed of its own
  EXPECT_EQ(bps, 38400u);
  EXPECT_EQ(lcr, 0x03);

  lines_test::WriteAll(sp.Peer, Bytes("key\xff"));
  EXPECT_EQ(lines_test::ReceiveFromLine(*line, 4), Bytes("key\xff"));
  auto out = Bytes("screen\r\n\xff");
  EXPECT_EQ(line->Send(out.data(), out.size()), out.size());
  EXPECT_EQ(line->Pending(), out.size());  // gathered until the pump
  line->Flush();
  EXPECT_EQ(line->Pending(), 0u);
  EXPECT_EQ(lines_test::ReadExactly(sp.Peer, out.size()), out);
}

TEST(SocketLine, InputIsTakenOnlyAsFarAsAsked) {
  SocketPair sp;
  auto line = LineOn(sp.Line);
  lines_test::WriteAll(sp.Peer, Bytes("abcdef"));
  uint8_t b[8], e[8];
  pollfd fds[2];
  EXPECT_EQ(line->PollFds(fds), 0);  // not asked yet: nothing to wait for
  EXPECT_EQ(line->Receive(b, e, 0), 0u);
  EXPECT_EQ(line->Receive(b, e, 2), 2u);
  EXPECT_EQ(std::string(b, b + 2), "ab");
  EXPECT_EQ(line->PollFds(fds), 0);  // the UART is full: do not wake for more input
  EXPECT_EQ(line->Receive(b, e, 8), 4u);
  EXPECT_EQ(std::string(b, b + 4), "cdef");
  EXPECT_EQ(std::vector<uint8_t>(e, e + 4), std::vector<uint8_t>(4, 0));
  ASSERT_EQ(line->PollFds(fds), 1);  // room left: wake when a byte arrives
  EXPECT_EQ(fds[0].fd, sp.Line);
  EXPECT_EQ(fds[0].events, POLLIN | POLLRDHUP);  // and when the far end closes its side
  EXPECT_EQ(poll(fds, 1, 0), 0);

  uint8_t x = 'x';
  line->Send(&x, 1);
  ASSERT_EQ(line->PollFds(fds), 1);
  EXPECT_EQ(fds[0].events, POLLIN | POLLRDHUP | POLLOUT);
}

TEST(SocketLine, PeerClosingAfterItsLastBytesIsFoundByReading) {
  SocketPair sp;
  auto line = LineOn(sp.Line);
  lines_test::WriteAll(sp.Peer, Bytes("bye"));
  sp.ClosePeer();
  uint8_t b[8], e[8];
  EXPECT_EQ(line->Receive(b, e, 8), 3u);  // all there was: nothing waits
  EXPECT_EQ(std::string(b, b + 3), "bye");
  EXPECT_EQ(line->ModemInputs(), Connected);
  EXPECT_EQ(line->Receive(b, e, 8), 0u);  // finds the end
  EXPECT_EQ(line->ModemInputs() & pc::LineDcd, 0);
  EXPECT_FALSE(line->Connected());
  pollfd fds[2];
  EXPECT_EQ(line->PollFds(fds), 0);  // nothing more to wait for
  EXPECT_EQ(line->Receive(b, e, 8), 0u);
}

// A caller who pastes and hangs up: as a modem drops DCD, the carrier goes at once and what is
// still on its way to the UART goes with it, however much that is.
TEST(SocketLine, PeerClosingWhileItsBytesWaitDropsCarrierAndThem) {
  for (bool shutDownOnly : {false, true}) {
    SCOPED_TRACE(shutDownOnly ? "shutdown of its side" : "close");
    SocketPair sp;
    auto line = LineOn(sp.Line);
    lines_test::WriteAll(sp.Peer, std::vector<uint8_t>(100000, 'k'));
    uint8_t b[16], e[16];
    EXPECT_EQ(line->Receive(b, e, 16), 16u);
    EXPECT_EQ(line->ModemInputs(), Connected);
    if (shutDownOnly)
      shutdown(sp.Peer, SHUT_WR);
    else
      sp.ClosePeer();
    EXPECT_EQ(line->Receive(b, e, 16), 0u);
    EXPECT_EQ(line->ModemInputs() & pc::LineDcd, 0);
    EXPECT_FALSE(line->Connected());
    EXPECT_EQ(line->Receive(b, e, 16), 0u);
  }
}

TEST(SocketLine, HangUpSeenByPollDropsCarrierAndTheBytesStillWaiting) {
  SocketPair sp;
  auto line = LineOn(sp.Line);
  uint8_t b[8], e[8];
  EXPECT_EQ(line->Receive(b, e, 8), 0u);
  lines_test::WriteAll(sp.Peer, Bytes("ab"));
  sp.ClosePeer();
  pollfd fds[2];
  ASSERT_EQ(line->PollFds(fds), 1);
  ASSERT_EQ(poll(fds, 1, 5000), 1);
  EXPECT_TRUE(fds[0].revents & POLLHUP);
  line->Polled(fds, 1);
  EXPECT_EQ(line->ModemInputs() & pc::LineDcd, 0);
  EXPECT_EQ(line->PollFds(fds), 0);       // no busy wake-ups on a dead line
  EXPECT_EQ(line->Receive(b, e, 8), 0u);  // what came before the hang-up goes with the carrier
}

TEST(SocketLine, FarEndClosingItsSideWakesTheWaitAndStillGetsOutput) {
  SocketPair sp;
  auto line = LineOn(sp.Line);
  uint8_t b[8], e[8];
  EXPECT_EQ(line->Receive(b, e, 8), 0u);
  lines_test::WriteAll(sp.Peer, Bytes("ab"));
  shutdown(sp.Peer, SHUT_WR);
  pollfd fds[2];
  ASSERT_EQ(line->PollFds(fds), 1);
  ASSERT_EQ(poll(fds, 1, 5000), 1);
  line->Polled(fds, 1);
  EXPECT_EQ(line->ModemInputs() & pc::LineDcd, 0);
  EXPECT_EQ(line->Receive(b, e, 8), 0u);
  // The door's last words still reach a far end that only closed its sending side.
  auto out = Bytes("bye");
  ASSERT_EQ(line->Send(out.data(), out.size()), out.size());
  line->Flush();
  EXPECT_EQ(lines_test::ReadExactly(sp.Peer, out.size()), out);
}

TEST(SocketLine, BrokenPipeDropsCarrierAndDoesNotKill) {
  SocketPair sp;
  auto line = LineOn(sp.Line);
  sp.ClosePeer();
  auto out = Bytes("into the void");
  EXPECT_EQ(line->Send(out.data(), out.size()), out.size());
  line->Flush();
  EXPECT_FALSE(line->Connected());
  EXPECT_EQ(line->ModemInputs(), 0);
  // Output after the carrier has gone is taken and dropped, as a UART sends into a dead line.
  EXPECT_EQ(line->Send(out.data(), out.size()), out.size());
  EXPECT_EQ(line->Pending(), 0u);
}

TEST(SocketLine, PipesAsStdioKeepTheirFlagsAndSurviveABrokenPipe) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  int inFlags = fcntl(in[0], F_GETFL), outFlags = fcntl(out[1], F_GETFL);
  {
    host::LineSetup s;
    s.InFd = in[0];
    s.OutFd = out[1];
    host::EndpointLine line(s);
    EXPECT_TRUE(fcntl(in[0], F_GETFL) & O_NONBLOCK);
    lines_test::WriteAll(in[1], Bytes("k"));
    uint8_t b[4], e[4];
    EXPECT_EQ(line.Receive(b, e, 4), 1u);
    EXPECT_EQ(line.Receive(b, e, 4), 0u);  // nothing there: no wait
    EXPECT_TRUE(line.Connected());
    close(out[0]);
    auto o = Bytes("x");
    line.Send(o.data(), 1);
    line.Flush();  // EPIPE, not SIGPIPE
    EXPECT_FALSE(line.Connected());
  }
  EXPECT_EQ(fcntl(in[0], F_GETFL), inFlags);
  EXPECT_EQ(fcntl(out[1], F_GETFL), outFlags);
  close(in[0]);
  close(in[1]);
  close(out[1]);
}

}  // namespace
