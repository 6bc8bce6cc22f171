/*
 * Runs TCP lines over real loopback sockets: a line that calls out, a line that listens for its
 * caller, and the bare accept with its time-out and interruption. The test plays the far end
 * through a plain descriptor, so bytes written on one side are compared on the other, and closing
 * the peer must show as lost carrier. Ports come from the kernel (port 0) and are read back, so no
 * fixed number can collide with another program.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "host/serial_endpoint_open.h"
#include "tests/support/line_helpers.h"

namespace {

using lines_test::Bytes;

// A TCP connection to 127.0.0.1:port from the test (the caller), or -1 when refused.
int Dial(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  close(fd);
  return -1;
}

TEST(TcpLine, ConnectsToTheNamedHost) {
  std::string error;
  int lfd = host::ListenOn("127.0.0.1", 0, error);
  ASSERT_GE(lfd, 0);
  uint16_t port = host::ListeningPort(lfd);
  ASSERT_NE(port, 0);
  auto line = host::OpenEndpoint("tcp:127.0.0.1:" + std::to_string(port), error);
  ASSERT_NE(line, nullptr);
  // The kernel completes the connection while it still sits in the listen queue, so OpenEndpoint
  // can return before anyone accepts and one thread can play both ends.
  int peer = host::AcceptCaller(lfd, 5000, error);
  ASSERT_GE(peer, 0);
  int nodelay = 0;
  socklen_t len = sizeof nodelay;
  getsockopt(line->OutFd(), IPPROTO_TCP, TCP_NODELAY, &nodelay, &len);
  EXPECT_NE(nodelay, 0);  // an echoed key leaves at once

  lines_test::WriteAll(peer, Bytes("up"));
  EXPECT_EQ(lines_test::ReceiveFromLine(*line, 2), Bytes("up"));
  // The FFh must arrive as one byte: a tcp: line carries bytes as they are, without telnet's
  // doubling.
  auto out = Bytes("down\xff");
  line->Send(out.data(), out.size());
  line->Flush();
  EXPECT_EQ(lines_test::ReadExactly(peer, out.size()), out);
  EXPECT_EQ(line->ModemInputs() & pc::LineDcd, pc::LineDcd);

  close(peer);
  uint8_t b[4], e[4];
  // Receive goes first, so the line has met the end of the stream before its carrier is looked at.
  EXPECT_EQ(line->Receive(b, e, 4), 0u);
  EXPECT_EQ(line->ModemInputs() & pc::LineDcd, 0);
  close(lfd);
}

TEST(TcpLine, NobodyListeningIsNoLine) {
  std::string error;
  int lfd = host::ListenOn("127.0.0.1", 0, error);
  ASSERT_GE(lfd, 0);
  uint16_t port = host::ListeningPort(lfd);
  close(lfd);
  EXPECT_EQ(host::OpenEndpoint("tcp:127.0.0.1:" + std::to_string(port), error), nullptr);
}

TEST(ListenLine, WaitsForOneCallerAndServesOnlyThatOne) {
  std::string error;
  // A free port: listened on once, then let go for the line to take.
  int probe = host::ListenOn("127.0.0.1", 0, error);
  ASSERT_GE(probe, 0);
  uint16_t port = host::ListeningPort(probe);
  close(probe);

  std::unique_ptr<host::EndpointLine> line;
  // Opening a listen: line blocks until a caller connects, hence the second thread. It writes line
  // and error, which the test reads only after join.
  std::thread waiting([&] { line = host::OpenEndpoint("listen:127.0.0.1:" + std::to_string(port), error); });
  int caller = -1;
  while (caller < 0) {
    caller = Dial(port);  // refused until the line listens
    if (caller < 0) std::this_thread::yield();
  }
  waiting.join();
  ASSERT_NE(line, nullptr);
  EXPECT_LT(Dial(port), 0);  // a second caller is refused

  lines_test::WriteAll(caller, Bytes("hello"));
  EXPECT_EQ(lines_test::ReceiveFromLine(*line, 5), Bytes("hello"));
  auto out = Bytes("welcome");
  line->Send(out.data(), out.size());
  line->Flush();
  EXPECT_EQ(lines_test::ReadExactly(caller, out.size()), out);
  close(caller);
  EXPECT_TRUE(lines_test::ReceiveFromLine(*line, 1).empty());
  EXPECT_EQ(line->ModemInputs() & pc::LineDcd, 0);
}

TEST(ListenLine, AcceptWaitsAtMostItsTimeOut) {
  std::string error;
  int lfd = host::ListenOn("127.0.0.1", 0, error);
  ASSERT_GE(lfd, 0);
  EXPECT_EQ(host::AcceptCaller(lfd, 0, error), -1);  // nobody there yet
  EXPECT_EQ(error, "no caller came in time");
  int caller = Dial(host::ListeningPort(lfd));
  ASSERT_GE(caller, 0);
  int fd = host::AcceptCaller(lfd, 5000, error);
  EXPECT_GE(fd, 0);
  close(fd);
  close(caller);
  close(lfd);
}

TEST(ListenLine, AnInterruptedWaitEndsWhenTheHostSaysSo) {
  std::string error;
  int lfd = host::ListenOn("127.0.0.1", 0, error);
  ASSERT_GE(lfd, 0);
  // The empty handler matters: the default action of SIGUSR1 would end the process. With no
  // SA_RESTART among the flags, the signal can break off a blocking call.
  struct sigaction quiet {}, old{};
  quiet.sa_handler = [](int) {};
  sigaction(SIGUSR1, &quiet, &old);
  host::StopWaitingForLine = [] { return true; };
  std::atomic<bool> done{false};
  int result = 0;
  std::thread waiting([&] {
    // No caller dials here and -1 sets no time limit, so only the StopWaitingForLine hook can end
    // this wait.
    result = host::AcceptCaller(lfd, -1, error);
    done = true;
  });
  // The signal may come before the wait has begun: send it until the wait has ended.
  while (!done) {
    pthread_kill(waiting.native_handle(), SIGUSR1);
    std::this_thread::yield();
  }
  waiting.join();
  EXPECT_EQ(result, -1);
  EXPECT_EQ(error, "the wait for a caller was given up");
  // The hook is global; left set, it would also end waits in tests that run later in this process.
  host::StopWaitingForLine = nullptr;
  sigaction(SIGUSR1, &old, nullptr);
  close(lfd);
}

}  // namespace
