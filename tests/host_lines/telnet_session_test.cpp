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
void PrintTo(const Case& c, std::ostream* os) { *os << c.Name; }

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

TEST_P(CompressingPeer, GetsNoMoreDataThanItSentAndGoesOn) {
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

namespace {

std::vector<uint8_t> Subnegotiation(uint8_t option, const std::vector<uint8_t>& content) {
  std::vector<uint8_t> v = {0xff, 0xfa, option};
  v.insert(v.end(), content.begin(), content.end());
  v.insert(v.end(), {0xff, 0xf0});
  return v;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Keys and Enter inside the subnegotiation: none of them may reach the door.
std::vector<uint8_t> Typed(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = "5\r0\r\n"[i % 5];
  return v;
}

struct SubCase {
  const char* Name;
  std::vector<uint8_t> Bytes;
  std::vector<size_t> Pieces;
  std::string Data;
};
void PrintTo(const SubCase& c, std::ostream* os) { *os << c.Name; }

constexpr size_t Limit = host::TelnetSession::SubnegotiationLimit;

const SubCase SubCases[] = {
    {"TerminalType", Concat(Subnegotiation(24, {0, 'a', 'n', 's', 'i'}), {'k'}), {64}, "k"},
    {"ItsOwnIacDoubled", Concat(Subnegotiation(24, {0, 0xff, 0xff, 0xff, 0xff, 'x'}), {'k'}), {3}, "k"},
    // From SB to SE exactly the limit, and one byte more.
    {"AtTheLimit", Concat(Subnegotiation(24, Typed(Limit - 4)), {'k'}), {16}, "k"},
    {"OneOverTheLimit", Concat(Subnegotiation(24, Typed(Limit - 3)), {'k'}), {16}, "k"},
    // Past what libtelnet buffers (16,384 bytes), in the UART's pieces and in one.
    {"PastLibtelnetsBuffer", Concat(Subnegotiation(24, Typed(16386)), {'k'}), {16}, "k"},
    {"AMegabyteAtOnce", Concat(Subnegotiation(39, Typed(1 << 20)), {'k'}), {1 << 21}, "k"},
    {"ByteByByte", Concat({'a'}, Concat(Subnegotiation(24, Typed(20000)), {'k'})), {1}, "ak"},
    // IAC and a command end it unfinished: dropped, the command read, the data after it data.
    {"EndedByACommand", {'a', 0xff, 0xfa, 24, '5', '\r', 0xff, 0xf1, 'k'}, {2}, "ak"},
    {"EndedByAnother", Concat({0xff, 0xfa, 24, '5', 0xff}, Concat(Subnegotiation(24, Typed(9)), {'k'})), {5}, "k"},
    // The option byte may be FFh; it does not start a command.
    {"OptionFfh", Concat(Subnegotiation(0xff, {'5', '\r'}), {'k'}), {1}, "k"},
};

class LongSubnegotiation : public testing::TestWithParam<SubCase> {};

TEST_P(LongSubnegotiation, NothingInsideIsData) {
  const SubCase& c = GetParam();
  std::vector<uint8_t> toPeer;
  host::TelnetSession s(&toPeer);
  EXPECT_EQ(Feed(s, c.Bytes, c.Pieces), c.Data);
  EXPECT_EQ(Feed(s, {'o', 'k', '\r', 0}, {4}), "ok\r");  // and the session reads on
}

INSTANTIATE_TEST_SUITE_P(Streams, LongSubnegotiation, testing::ValuesIn(SubCases),
                         [](const testing::TestParamInfo<SubCase>& info) { return std::string(info.param.Name); });

// What TakeCommands hands over (toPeer is left empty).
std::vector<uint8_t> Taken(host::TelnetSession& s, std::vector<uint8_t>& toPeer, size_t room = SIZE_MAX) {
  size_t n = s.TakeCommands(room);
  EXPECT_EQ(n, toPeer.size());
  std::vector<uint8_t> got;
  got.swap(toPeer);
  return got;
}

TEST(TelnetSession, RepeatedRequestsWaitAsOneAnswerPerOptionAndSide) {
  std::vector<uint8_t> toPeer;
  host::TelnetSession s(&toPeer);
  s.Negotiate();
  EXPECT_TRUE(toPeer.empty());  // offers wait to be taken like answers
  EXPECT_EQ(Taken(s, toPeer),
            std::vector<uint8_t>({0xff, 251, 1, 0xff, 251, 3, 0xff, 251, 0, 0xff, 253, 0, 0xff, 253, 31}));
  // A peer that never reads: WILL 200, DO 3, DONT 3 and DO 200 over and over.
  std::vector<uint8_t> round = {0xff, 251, 200, 0xff, 253, 3, 0xff, 254, 3, 0xff, 253, 200};
  std::vector<uint8_t> flood;
  for (int i = 0; i < 20000; ++i) flood.insert(flood.end(), round.begin(), round.end());
  EXPECT_EQ(Feed(s, flood, {16, 4096, 1}), "");
  EXPECT_TRUE(toPeer.empty());
  EXPECT_LE(s.CommandsPending(), host::TelnetSession::MostCommandsPending);
  // What the peer is told in the end: no to 200 on its side and on ours, and that we no longer
  // suppress go-ahead (its last word was DONT 3).
  EXPECT_EQ(Taken(s, toPeer), std::vector<uint8_t>({0xff, 254, 200, 0xff, 252, 3, 0xff, 252, 200}));
  EXPECT_EQ(s.CommandsPending(), 0u);
}

TEST(TelnetSession, CommandsAreTakenWholeAsFarAsTheRoomGoes) {
  std::vector<uint8_t> toPeer;
  host::TelnetSession s(&toPeer);
  s.Negotiate();
  s.SendBreak();
  s.SendBreak();  // one break waits at most
  EXPECT_EQ(s.CommandsPending(), 2u + 5 * 3);
  EXPECT_TRUE(Taken(s, toPeer, 1).empty());
  EXPECT_EQ(Taken(s, toPeer, 7), std::vector<uint8_t>({0xff, 243, 0xff, 251, 1}));
  EXPECT_EQ(Taken(s, toPeer, 6).size(), 6u);
  EXPECT_EQ(Taken(s, toPeer, 100), std::vector<uint8_t>({0xff, 253, 0, 0xff, 253, 31}));
  EXPECT_TRUE(Taken(s, toPeer).empty());
}

// The peer's window size (NAWS: columns and rows, two bytes each): its rows as told, once per
// telling, a size byte of FFh doubled as in any subnegotiation; a malformed one tells nothing.
TEST(TelnetSession, TheWindowsRowsAreTakenFromItsSize) {
  struct Case {
    const char* What;
    std::vector<uint8_t> Bytes;
    bool Told;
    int Rows;
  };
  const Case cases[] = {
      {"80 x 25", {0xff, 251, 31, 0xff, 250, 31, 0, 80, 0, 25, 0xff, 240}, true, 25},
      {"80 x 24 in pieces with data around", {'a', 0xff, 250, 31, 0, 80, 0, 24, 0xff, 240, 'b'}, true, 24},
      {"255 rows, FFh doubled", {0xff, 250, 31, 0, 80, 0, 0xff, 0xff, 0xff, 240}, true, 255},
      {"300 rows", {0xff, 250, 31, 0, 132, 1, 44, 0xff, 240}, true, 300},
      {"not known", {0xff, 250, 31, 0, 0, 0, 0, 0xff, 240}, true, 0},
      {"three bytes", {0xff, 250, 31, 0, 80, 25, 0xff, 240}, false, 0},
      {"another option's subnegotiation", {0xff, 250, 24, 0, 80, 0, 25, 0xff, 240}, false, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> toPeer;
    host::TelnetSession s(&toPeer);
    s.Negotiate();
    Feed(s, c.Bytes, {1, 3});
    int rows = 0;
    EXPECT_EQ(s.TakeWindowRows(rows), c.Told) << c.What;
    EXPECT_EQ(rows, c.Rows) << c.What;
    EXPECT_FALSE(s.TakeWindowRows(rows)) << c.What << ": told once";
  }
}

}  // namespace
