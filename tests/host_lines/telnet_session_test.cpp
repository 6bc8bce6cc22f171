// The telnet session against a peer that announces compression of its side (IAC SB COMPRESS2
// IAC SE), which we never agree to: libtelnet would inflate whatever follows, handing over
// more data than came in (past the receiver's buffer) and answering commands found in it. The
// rest of those bytes is dropped, the session starts afresh, and no Receive ever gives more
// data than it was given bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/telnet_session.h"

namespace {

// Feeds the bytes in pieces of the given sizes (cycling); checks each piece's data fits.
std::string Feed(host::TelnetSession& s, const std::vector<uint8_t>& bytes, const std::vector<size_t>& pieces) {
  std::string data;
  size_t at = 0, k = 0;
  while (at < bytes.size()) {
    size_t n = std::min(pieces[k++ % pieces.size()], bytes.size() - at);
    std::vector<uint8_t> room(n);
    size_t got = s.Receive(bytes.data() + at, n, room.data());
    EXPECT_LE(got, n) << "piece at " << at;
    data.append(reinterpret_cast<const char*>(room.data()), std::min(got, n));
    at += n;
  }
  return data;
}

struct Case {
  const char* Name;
  std::vector<uint8_t> Bytes;
  std::vector<size_t> Pieces;
};

// The peer's streams the fuzz target found: the announcement, then bytes that inflate.
const Case Cases[] = {
    {"InflatedData",
     {0xff, 0xfa, 0x56, 0xff, 0x18, 0x38, 0x11, 0xfa, 0x56, 0xff, 0xd0, 0x60, 0x00, 0x00},
     {3, 5, 3, 3}},
    {"InflatedCommands",
     {0x51, 0x0a, 0x11, 0xff, 0xfa, 0x56, 0x5d, 0xff, 0x5e, 0x18, 0xd3, 0xd3, 0xd3, 0xd5, 0xd3, 0xd3, 0x0e,
      0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0d, 0x32, 0x0e, 0x0e, 0xe2, 0x0e,
      0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x1e, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38},
     {1, 1, 4, 1}},
};

class CompressingPeer : public testing::TestWithParam<Case> {};

TEST_P(CompressingPeer, GetsNoDataBeyondWhatItSentAndTheSessionGoesOn) {
  const Case& c = GetParam();
  std::vector<uint8_t> toPeer;
  host::TelnetSession s(&toPeer);
  s.Negotiate();
  size_t offered = toPeer.size();
  Feed(s, c.Bytes, c.Pieces);
  // At most a short answer per command that came in plain.
  EXPECT_LE(toPeer.size() - offered, 2 * c.Bytes.size());
  // Afterwards the peer's data is read as it stands again.
  EXPECT_EQ(Feed(s, {'h', 'e', 'l', 'l', 'o', '\r', '\n'}, {7}), "hello\r");
}

INSTANTIATE_TEST_SUITE_P(Streams, CompressingPeer, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.Name); });

TEST(TelnetSession, TheAnnouncementAloneDropsNothingBeforeIt) {
  std::vector<uint8_t> toPeer;
  host::TelnetSession s(&toPeer);
  EXPECT_EQ(Feed(s, {'o', 'k', 0xff, 0xfa, 86, 0xff, 0xf0}, {7}), "ok");
  EXPECT_EQ(Feed(s, {'a', 0xff, 0xff, 'b'}, {4}), std::string("a\xff" "b"));
}

}  // namespace
