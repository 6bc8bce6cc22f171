#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <algorithm>

#include "tests/support/line_helpers.h"
#include "tests/support/telnet_client.h"

namespace {

using lines_test::Bytes;
using Negotiation = std::pair<int, int>;

std::vector<uint8_t> Raw(std::initializer_list<int> bytes) {
  std::vector<uint8_t> v;
  for (int b : bytes) v.push_back(uint8_t(b));
  return v;
}

bool Contains(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

class TelnetLine : public testing::Test {
 protected:
  void SetUp() override {
    line = lines_test::LineOn(sp.Line, true);
    client.Pump();  // the door's offers, answered at once
    uint8_t b[16], e[16];
    EXPECT_EQ(line->Receive(b, e, 16), 0u);  // the answers are no data
    client.Data.clear();
    client.Raw.clear();
  }
  // What the line receives after the client's raw bytes.
  std::vector<uint8_t> Through(const std::vector<uint8_t>& raw) {
    lines_test::WriteAll(sp.Peer, raw);
    return lines_test::ReceiveNow(*line);
  }

  lines_test::SocketPair sp;
  lines_test::TelnetClient client{sp.Peer};
  std::unique_ptr<host::EndpointLine> line;
};

TEST_F(TelnetLine, OffersEchoSuppressGoAheadAndBinary) {
  lines_test::SocketPair fresh;
  auto l = lines_test::LineOn(fresh.Line, true);
  lines_test::TelnetClient c(fresh.Peer);
  c.Pump();
  const std::vector<Negotiation> want = {
      {TELNET_EV_WILL, TELNET_TELOPT_ECHO},
      {TELNET_EV_WILL, TELNET_TELOPT_SGA},
      {TELNET_EV_WILL, TELNET_TELOPT_BINARY},
      {TELNET_EV_DO, TELNET_TELOPT_BINARY},
  };
  EXPECT_EQ(c.Negotiated, want);
  EXPECT_TRUE(c.Data.empty());
  // The client's answers (DO ECHO, DO SGA, DO BINARY, WILL BINARY) close the negotiation:
  // nothing more comes back and no data reaches the door.
  uint8_t b[16], e[16];
  EXPECT_EQ(l->Receive(b, e, 16), 0u);
  l->Flush();
  EXPECT_TRUE(lines_test::ReadAvailable(fresh.Peer).empty());
}

TEST_F(TelnetLine, OutputDoublesFfh) {
  auto out = Raw({'A', 0xFF, 'B', 0xFF, 0xFF});
  ASSERT_EQ(line->Send(out.data(), out.size()), out.size());
  line->Flush();
  client.Pump();
  EXPECT_EQ(client.Raw, Raw({'A', 0xFF, 0xFF, 'B', 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(client.Data, out);
}

TEST_F(TelnetLine, InputLosesCommandsAndReadsEnterAsCr) {
  struct {
    const char* What;
    std::vector<uint8_t> Raw;
    std::vector<uint8_t> Data;
  } cases[] = {
      {"plain", Bytes("key"), Bytes("key")},
      {"CR NUL", Raw({'a', '\r', 0, 'b'}), Bytes("a\rb")},
      {"CR LF", Bytes("a\r\nb"), Bytes("a\rb")},
      {"CR CR LF", Bytes("\r\r\n"), Bytes("\r\r")},
      {"LF alone", Bytes("a\nb"), Bytes("a\nb")},
      {"NUL alone", Raw({'a', 0, 'b'}), Raw({'a', 0, 'b'})},
      {"escaped FFh", Raw({'x', 0xFF, 0xFF, 'y'}), Raw({'x', 0xFF, 'y'})},
      {"lone FFh", Raw({0xFF, 0xFF}), Raw({0xFF})},
      {"commands", Raw({'a', 0xFF, 241, 'b', 0xFF, 246, 0xFF, 244, 'c'}), Bytes("abc")},
      {"sub-negotiation", Raw({'a', 0xFF, 250, 31, 0, 80, 0, 24, 0xFF, 240, 'b'}), Bytes("ab")},
      {"arrow key", Bytes("\x1b[A"), Bytes("\x1b[A")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(Through(c.Raw), c.Data);
  }
}

TEST_F(TelnetLine, EnterSplitBetweenReadsIsStillOneCr) {
  EXPECT_EQ(Through(Bytes("a\r")), Bytes("a\r"));
  EXPECT_EQ(Through(Raw({'\n', 'b', '\r'})), Bytes("b\r"));
  EXPECT_EQ(Through(Raw({0, 'c'})), Bytes("c"));
}

TEST_F(TelnetLine, CommandsSplitAcrossReadsAreTakenOut) {
  // The UART taking a byte at a time: a command is split over several reads.
  lines_test::WriteAll(sp.Peer, Raw({'a', 0xFF, 0xFF, 'b', 0xFF, 241, 'c', 0xFF, 253, 24, 'd'}));
  EXPECT_EQ(lines_test::ReceiveNow(*line, 1), Raw({'a', 0xFF, 'b', 'c', 'd'}));
  line->Flush();
  client.Pump();
  EXPECT_TRUE(Contains(client.Raw, Raw({0xFF, 252, 24})));  // and the split DO TTYPE answered
}

TEST_F(TelnetLine, OptionsItDoesNotKnowAreRefused) {
  // DO TTYPE, WILL NEW-ENVIRON, DO LINEMODE from the client.
  EXPECT_TRUE(Through(Raw({0xFF, 253, 24, 0xFF, 251, 39, 0xFF, 253, 34})).empty());
  line->Flush();
  client.Pump();
  EXPECT_TRUE(Contains(client.Raw, Raw({0xFF, 252, 24})));  // WONT TTYPE
  EXPECT_TRUE(Contains(client.Raw, Raw({0xFF, 254, 39})));  // DONT NEW-ENVIRON
  EXPECT_TRUE(Contains(client.Raw, Raw({0xFF, 252, 34})));  // WONT LINEMODE
  EXPECT_TRUE(client.Data.empty());
}

TEST_F(TelnetLine, BreakIsSentAsTheTelnetCommandBetweenTheBytesAroundIt) {
  auto before = Bytes("ab"), after = Bytes("c");
  line->Send(before.data(), before.size());
  line->SetBreak(true);
  line->SetBreak(true);  // still on: once
  line->SetBreak(false);
  line->Send(after.data(), after.size());
  line->Flush();
  client.Pump();
  EXPECT_EQ(client.Raw, Raw({'a', 'b', 0xFF, 243, 'c'}));
  EXPECT_EQ(client.Data, Bytes("abc"));
}

}  // namespace

namespace {

// A peer that repeats option requests and never reads: once the line is full, the answers
// wait (one per option and side) and its requests are left unread in the kernel, so nothing
// grows however long it goes on; once the peer reads again, everything moves on, and the keys
// among the requests all arrive.
TEST_F(TelnetLine, APeerRequestingWithoutReadingFillsTheLineNoFurther) {
  std::vector<uint8_t> requests;
  for (int i = 0; i < 1000; ++i) requests.insert(requests.end(), {0xff, 251, 200, 0xff, 253, 3, 'k', 0xff, 254, 3});
  size_t sent = 0, at = 0, most = 0, keysSent = 0;
  std::string keys;
  uint8_t b[16], e[16];
  auto receive = [&] { keys.append(reinterpret_cast<char*>(b), line->Receive(b, e, 16)); };
  for (int idle = 0; idle < 2000 && sent < (64u << 20);) {
    ssize_t w = send(sp.Peer, requests.data() + at, requests.size() - at, MSG_DONTWAIT);
    if (w > 0) {
      keysSent += size_t(std::count(requests.begin() + long(at), requests.begin() + long(at) + w, 'k'));
      sent += size_t(w);
      at = (at + size_t(w)) % requests.size();
      idle = 0;
    } else {
      ++idle;
    }
    receive();
    line->FlushDue();
    most = std::max(most, line->Pending());
  }
  EXPECT_LT(sent, 64u << 20) << "the requests were all read";
  EXPECT_LE(most, host::EndpointLine::OutCapacity);
  EXPECT_GT(line->Pending(), host::EndpointLine::OutCapacity - 3);  // full of answers
  pollfd fds[2];
  ASSERT_EQ(line->PollFds(fds), 1);
  EXPECT_EQ(fds[0].events & POLLIN, 0);  // woken by room for the answers, not by more requests

  // The peer reads again (the answers, not decoded, so that it need not answer them) until
  // its requests are all read and answered; then the door's bytes come.
  for (int round = 0; round < 100000; ++round) {
    bool read = !lines_test::ReadAvailable(sp.Peer).empty();
    int unread = 0;
    ioctl(sp.Line, FIONREAD, &unread);
    if (!read && unread == 0 && line->Pending() == 0) break;
    receive();
    line->Flush();
  }
  EXPECT_EQ(line->Pending(), 0u);
  EXPECT_EQ(keys, std::string(keysSent, 'k'));
  auto hi = Bytes("hi");
  ASSERT_EQ(line->Send(hi.data(), hi.size()), hi.size());
  line->Flush();
  client.Pump();
  EXPECT_EQ(client.Data, hi);
}

// The door's output has filled the line and the peer reads nothing: keys beside a request
// still arrive, the answer waits, and until it has gone nothing more is read from the peer.
TEST_F(TelnetLine, KeysBesideARequestWhoseAnswerFindsNoRoomArriveThenInputWaits) {
  std::vector<uint8_t> screen(4096, 'x');
  while (line->Send(screen.data(), screen.size()) > 0) {
  }
  EXPECT_EQ(line->Pending(), host::EndpointLine::OutCapacity);
  EXPECT_EQ(Through(Raw({0xff, 251, 200, 'k', 0xff, 253, 200, 'e', 'y'})), Bytes("key"));
  EXPECT_EQ(Through(Bytes("z")), Bytes(""));
  pollfd fds[2];
  ASSERT_EQ(line->PollFds(fds), 1);
  EXPECT_EQ(fds[0].events, POLLOUT | POLLRDHUP);
  // The peer reads: the screen, then the answers, and its key is read again.
  for (int round = 0; round < 100000 && line->Pending() > 0; ++round) {
    client.Pump();
    line->Flush();
  }
  client.Pump();
  EXPECT_TRUE(Contains(client.Raw, Raw({0xff, 254, 200, 0xff, 252, 200})));  // DONT and WONT 200
  EXPECT_EQ(lines_test::ReceiveNow(*line), Bytes("z"));
}

}  // namespace
