// The built program against callers over TCP that a node must survive: a telnet peer that
// floods option requests and never reads (the call ends a minute later, its memory bounded),
// one that sends a subnegotiation longer than any buffer (none of it is a key), and a caller
// who pastes megabytes and hangs up (the call ends at once, not after the paste has drained).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/far_end.h"
#include "tests/support/slx_process.h"

namespace {

using far_end::ConnectLoopback;
using far_end::FarEnd;
using slx_process::Clock;
using slx_process::FreePort;
using slx_process::LoggedALostCarrier;
using slx_process::Program;

// The program waiting for one caller on the loopback; the caller's socket, or -1.
int Dial(Program& slx, const std::string& options) {
  uint16_t port = FreePort();
  slx.Start("listen:127.0.0.1:" + std::to_string(port) + options);
  return ConnectLoopback(port, 10);
}

// Writes as much of bytes (from at on, cycling) as the socket takes now; the bytes written.
size_t SendSome(int fd, const std::vector<uint8_t>& bytes, size_t& at) {
  ssize_t w = send(fd, bytes.data() + at, bytes.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (w <= 0) return 0;
  at = (at + size_t(w)) % bytes.size();
  return size_t(w);
}

// At the grid menu the peer starts asking for options over and over (WILL 200, DO and DONT
// suppress-go-ahead) and reads nothing more. The answers have nowhere to go: after a minute in
// which the peer took nothing, the line counts as gone and the door ends the call.
TEST(HostilePeer, FloodingRequestsWithoutReadingEndsTheCallAfterAMinute) {
  Program slx;
  int s = Dial(slx, ",telnet");
  ASSERT_GE(s, 0);
  {
    FarEnd far(s, true);
    ASSERT_TRUE(far.Sees("Your Choice, Mary?")) << far.Screen();
  }
  std::vector<uint8_t> requests;
  for (int i = 0; i < 1000; ++i) requests.insert(requests.end(), {0xff, 251, 200, 0xff, 253, 3, 0xff, 254, 3});
  size_t at = 0, sent = 0;
  int code = -1;
  const auto flooding = Clock::now();
  auto until = flooding + std::chrono::seconds(150);
  while (code < 0 && Clock::now() < until) {
    size_t w = SendSome(s, requests, at);
    sent += w;
    if (w == 0) {
      pollfd p{s, POLLOUT, 0};
      poll(&p, 1, 10);
      code = slx.Wait(0.001);
    }
  }
  close(s);
  EXPECT_EQ(code, 0) << sent << " bytes of requests sent";
  // Not at once: the peer had its minute (the answers began to wait after the flood began).
  EXPECT_GE(Clock::now() - flooding, std::chrono::seconds(60));
  EXPECT_TRUE(LoggedALostCarrier(slx.Log())) << slx.Log();
}

std::vector<uint8_t> LongSubnegotiation(size_t n) {
  std::vector<uint8_t> v = {0xff, 0xfa, 24};
  for (size_t i = 0; i < n; ++i) v.push_back(uint8_t("5\r0\r\n"[i % 5]));
  v.insert(v.end(), {0xff, 0xf0});
  return v;
}

// A terminal type of 20,000 bytes full of digits and Enter (which, as keys, would pick a grid
// and end the call): the menu still waits for the caller's own choice.
TEST(HostilePeer, ALongSubnegotiationIsNoKey) {
  Program slx;
  int s = Dial(slx, ",telnet");
  ASSERT_GE(s, 0);
  {
    FarEnd far(s, true);
    ASSERT_TRUE(far.Sees("Your Choice, Mary?")) << far.Screen();
    lines_test::WriteAll(s, LongSubnegotiation(20000));
    far.Type("1\r\n");
    ASSERT_TRUE(far.Sees("Your Command :")) << far.Screen();
    far.Type("x");
    ASSERT_TRUE(far.Sees("You can play any grid between")) << far.Screen();
    far.Type("0\r\n");
    EXPECT_EQ(slx.Wait(10), 0);
  }
  close(s);
  EXPECT_EQ(slx.Log(), "");
}

struct HangUp {
  const char* Name;
  const char* Options;  // of the listening line
  bool Reset;           // a reset rather than an orderly close
};

std::ostream& operator<<(std::ostream& o, const HangUp& h) { return o << h.Name; }

class PasteThenHangUp : public testing::TestWithParam<HangUp> {};

// A paste the door would take minutes to read key by key, then the caller goes: the carrier
// drops at once and the rest of the paste with it, so the call ends within its pause.
TEST_P(PasteThenHangUp, EndsTheCallAtOnce) {
  const HangUp& h = GetParam();
  Program slx;
  int s = Dial(slx, h.Options);
  ASSERT_GE(s, 0);
  {
    FarEnd far(s, std::string(h.Options) == ",telnet");
    ASSERT_TRUE(far.Sees("Your Choice, Mary?")) << far.Screen();
  }
  std::vector<uint8_t> paste(2 << 20, '5');
  size_t at = 0, sent = 0;
  auto until = Clock::now() + std::chrono::seconds(5);
  while (sent < paste.size() && Clock::now() < until) {
    size_t w = SendSome(s, paste, at);
    sent += w;
    if (w == 0) {
      pollfd p{s, POLLOUT, 0};
      poll(&p, 1, 10);
    }
  }
  ASSERT_GE(sent, 256u << 10) << "a paste of minutes at the door's pace";
  if (h.Reset) {
    linger off{1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, &off, sizeof off);
  }
  close(s);
  // Five seconds of pause after the message; draining the paste would take minutes.
  EXPECT_EQ(slx.Wait(30), 0);
  EXPECT_TRUE(LoggedALostCarrier(slx.Log())) << slx.Log();
}

INSTANTIATE_TEST_SUITE_P(Tcp, PasteThenHangUp,
                         testing::Values(HangUp{"Close", "", false}, HangUp{"Reset", "", true},
                                         HangUp{"TelnetClose", ",telnet", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
