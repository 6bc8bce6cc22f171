// A mebibyte each way through a line, the UART handing over and taking a FIFO's worth or a
// byte at a time, the far end slower than the sender: everything arrives, in order, and Send
// tells the sender when the kernel takes no more.
#include <gtest/gtest.h>

#include "tests/support/line_helpers.h"
#include "tests/support/telnet_client.h"

namespace {

struct Through {
  bool Telnet;
  size_t Ask;  // bytes the UART takes per Receive
};
std::string Name(const Through& t) { return std::string(t.Telnet ? "Telnet" : "Raw") + (t.Ask == 1 ? "ByteAtATime" : "Fifo"); }
void PrintTo(const Through& t, std::ostream* os) { *os << Name(t); }

class MebibyteThrough : public testing::TestWithParam<Through> {};

TEST_P(MebibyteThrough, OutputWithBackpressure) {
  lines_test::SocketPair sp;
  auto line = lines_test::LineOn(sp.Line, GetParam().Telnet);
  lines_test::TelnetClient client(sp.Peer);
  const auto data = lines_test::RandomBytes(1 << 20, 7);
  // The UART hands over a byte at a time, or what its transmit FIFO holds.
  const size_t chunk = GetParam().Ask == 1 ? 1 : 4096;
  size_t sent = 0;
  // The far end reads nothing at first: the line must refuse once kernel and buffer are full.
  bool refused = false;
  while (sent < data.size() && !refused) {
    size_t n = std::min(chunk, data.size() - sent);
    size_t k = line->Send(data.data() + sent, n);
    sent += k;
    refused = k < n;
  }
  ASSERT_TRUE(refused);
  ASSERT_LT(sent, data.size());
  std::vector<uint8_t> got;
  for (;;) {
    for (int i = 0; i < 64 && sent < data.size(); ++i)
      sent += line->Send(data.data() + sent, std::min(chunk, data.size() - sent));
    line->Flush();
    size_t before = client.Raw.size();
    if (GetParam().Telnet) {
      client.Pump();
    } else {
      auto more = lines_test::ReadAvailable(sp.Peer);
      client.Raw.insert(client.Raw.end(), more.begin(), more.end());
      client.Data.insert(client.Data.end(), more.begin(), more.end());
    }
    if (client.Raw.size() == before && sent == data.size() && line->Pending() == 0) break;
  }
  EXPECT_EQ(sent, data.size());
  EXPECT_TRUE(client.Data == data) << "got " << client.Data.size() << " bytes";
}

TEST_P(MebibyteThrough, InputAsTheUartTakesIt) {
  lines_test::SocketPair sp;
  auto line = lines_test::LineOn(sp.Line, GetParam().Telnet);
  auto data = lines_test::RandomBytes(1 << 20, 8);
  std::vector<uint8_t> wire = data;
  if (GetParam().Telnet) {
    // What a client sends for these bytes: FFh doubled (no CR here: Enter is read as CR alone).
    for (auto& b : data)
      if (b == '\r') b = '\n';
    wire.clear();
    for (uint8_t b : data) {
      wire.push_back(b);
      if (b == 0xFF) wire.push_back(0xFF);
    }
  }
  fcntl(sp.Peer, F_SETFL, O_NONBLOCK);
  size_t written = 0;
  std::vector<uint8_t> got;
  uint8_t b[16], e[16];
  const size_t ask = GetParam().Ask;
  for (;;) {
    if (written < wire.size()) {
      ssize_t w = write(sp.Peer, wire.data() + written, wire.size() - written);
      if (w > 0) written += size_t(w);
    }
    size_t k = line->Receive(b, e, ask);
    ASSERT_LE(k, ask);
    got.insert(got.end(), b, b + k);
    if (k == 0 && written == wire.size()) break;  // Receive found the kernel empty
  }
  EXPECT_TRUE(got == data) << "got " << got.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Lines, MebibyteThrough,
                         testing::Values(Through{false, 16}, Through{false, 1}, Through{true, 16}, Through{true, 1}),
                         [](const auto& info) { return Name(info.param); });

}  // namespace
