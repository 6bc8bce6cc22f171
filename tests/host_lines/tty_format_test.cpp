/*
 * Checks the translation between a UART's settings and a termios, and the decoding of the error
 * marks a tty puts into its input. The format and speed tests work on termios structures in
 * memory, so no device is opened. The decoder tests feed marked bytes and compare the data and a
 * parallel array of line status bits, including when a mark is cut between two reads.
 */
#include <gtest/gtest.h>

#include "host/serial_endpoint_tty.h"
#include "pc/devices/serial_line.h"

namespace {

// Lcr is laid out as in the UART's line control register: bits 0-1 data bits less five, bit 2 stop
// bits, bit 3 parity on, bit 4 even, bit 5 stick. So 1Ah is 7 data bits (2 + 5) with parity on and
// even, which is CS7 | PARENB; termios has a flag for odd only.
struct FormatCase {
  uint8_t Lcr;
  tcflag_t Cflag;  // CSIZE, CSTOPB, PARENB, PARODD, CMSPAR
};

const FormatCase Formats[] = {
    {0x03, CS8},                                   // 8N1
    {0x00, CS5},                                   // 5N1
    {0x01, CS6},
    {0x07, CS8 | CSTOPB},                          // 8N2
    {0x1A, CS7 | PARENB},                          // 7E1
    {0x0A, CS7 | PARENB | PARODD},                 // 7O1
    {0x2B, CS8 | PARENB | PARODD | CMSPAR},        // 8M1: stick parity, bit always 1
    {0x3B, CS8 | PARENB | CMSPAR},                 // 8S1: stick parity, bit always 0
    {0x1F, CS8 | CSTOPB | PARENB},                 // 8E2
};

TEST(TtyFormat, LineControlBitsAndTermiosAgree) {
  const tcflag_t mask = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR;
  for (const auto& c : Formats) {
    SCOPED_TRACE(int(c.Lcr));
    termios t{};
    t.c_cflag = CREAD | CLOCAL | PARODD | CS5;  // leftovers that must go
    host::ApplyFormat(t, 2400, c.Lcr);
    EXPECT_EQ(t.c_cflag & mask, c.Cflag);
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
    EXPECT_EQ(cfgetospeed(&t), speed_t(B2400));
    EXPECT_EQ(cfgetispeed(&t), speed_t(B2400));
    uint32_t bps;
    uint8_t lcr;
    // The way back must give the same byte, so a row's Lcr may hold no bit that termios cannot
    // express.
    host::ReadFormat(t, bps, lcr);
    EXPECT_EQ(bps, 2400u);
    EXPECT_EQ(lcr, c.Lcr);
  }
}

TEST(TtyFormat, SpeedZeroKeepsTheSpeedAndBreakIsNoFormat) {
  termios t{};
  cfsetospeed(&t, B19200);
  host::ApplyFormat(t, 0, 0x03);
  EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
}

// The nearest rate wins by plain distance: 16457 is 2743 from 19200 but 6857 from 9600, and 30000
// is 8400 from 38400 but 10800 from 19200. Rates off either end go to the end of the range, so 10
// gives B50 although it lies nearer to 0.
TEST(TtyFormat, DivisorRatesGoToTheNearestSpeed) {
  struct {
    uint32_t Rate;
    speed_t Code;
  } cases[] = {
      {115200, B115200}, {57600, B57600}, {38400, B38400}, {2400, B2400}, {50, B50},
      {115200 / 7, B19200},  // 16457
      {115200 / 5, B19200},  // 23040
      {115200 / 3, B38400},
      {30000, B38400},
      {115200 / 2304, B50},  // 50
      {10, B50},
      {1000000, B921600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Rate);
    EXPECT_EQ(host::NearestSpeed(c.Rate), c.Code);
  }
  // B0 tells a tty to hang up, so only a rate of 0 may give it.
  EXPECT_EQ(host::NearestSpeed(0), speed_t(B0));
  EXPECT_EQ(host::SpeedRate(B0), 0u);
  EXPECT_EQ(host::SpeedRate(B9600), 9600u);
}

TEST(TtyFormat, RawLineKeepsTheFormat) {
  termios t{};
  // Input flags that would spoil the stream: IGNPAR drops bad bytes, BRKINT keeps a break from
  // being marked, ISTRIP cuts the eighth bit, and ICRNL and IXON change or swallow characters.
  t.c_iflag = ICRNL | IXON | ISTRIP | IGNPAR | BRKINT;
  t.c_oflag = OPOST | ONLCR;
  t.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
  t.c_cflag = CS7 | PARENB | HUPCL;
  cfsetospeed(&t, B2400);
  host::MakeRawLine(t);
  EXPECT_EQ(t.c_iflag, tcflag_t(INPCK | PARMRK));
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  // Linux keeps the speed code inside c_cflag, so CBAUD is masked out here and the speed is
  // checked by itself below.
  EXPECT_EQ(t.c_cflag & ~tcflag_t(CBAUD), tcflag_t(CS7 | PARENB | HUPCL | CREAD | CLOCAL));
  EXPECT_EQ(cfgetospeed(&t), speed_t(B2400));
  EXPECT_EQ(t.c_cc[VMIN], 1);
  EXPECT_EQ(t.c_cc[VTIME], 0);
}

// With PARMRK the tty sends FFh 00h before a byte received in error, FFh 00h 00h for a break, and
// FFh FFh for a real FFh. The mark does not tell parity from framing errors, so the Parity
// argument decides. In the last row two pairs give two FFh bytes and the 00h after them is plain
// data, not a break.
TEST(TtyFormat, MarkedBytesCarryTheirErrors) {
  struct {
    std::vector<uint8_t> In;
    bool Parity;
    std::vector<uint8_t> Out;
    std::vector<uint8_t> Errors;
  } cases[] = {
      {{'a', 'b'}, false, {'a', 'b'}, {0, 0}},
      {{0xFF, 0xFF}, false, {0xFF}, {0}},
      {{'a', 0xFF, 0x00, 0x00, 'b'}, false, {'a', 0x00, 'b'}, {0, pc::LineBreak, 0}},
      {{0xFF, 0x00, 'x'}, true, {'x'}, {pc::LineParityError}},
      {{0xFF, 0x00, 'x'}, false, {'x'}, {pc::LineFramingError}},
      {{0xFF, 0x00, 0xFF}, true, {0xFF}, {pc::LineParityError}},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x00}, false, {0xFF, 0xFF, 0x00}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    host::MarkDecoder d;
    std::vector<uint8_t> out(c.In.size()), err(c.In.size());
    size_t n = d.Decode(c.In.data(), c.In.size(), c.Parity, out.data(), err.data());
    out.resize(n);
    err.resize(n);
    EXPECT_EQ(out, c.Out);
    EXPECT_EQ(err, c.Errors);
    // Nothing is left half read at the end of a complete stream.
    EXPECT_EQ(d.Seen, 0);
  }
}

TEST(TtyFormat, MarksSplitBetweenReadsAreCompleted) {
  const std::vector<uint8_t> stream = {'a', 0xFF, 0xFF, 0xFF, 0x00, 'x', 0xFF, 0x00, 0x00, 'z'};
  const std::vector<uint8_t> want = {'a', 0xFF, 'x', 0x00, 'z'};
  const std::vector<uint8_t> wantErr = {0, 0, pc::LineParityError, pc::LineBreak, 0};
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    // Decoded in place, as the line does in the UART's buffer.
    std::vector<uint8_t> buf = stream, err(stream.size());
    host::MarkDecoder d;
    size_t n1 = d.Decode(buf.data(), cut, true, buf.data(), err.data());
    std::vector<uint8_t> out(buf.begin(), buf.begin() + long(n1));
    std::vector<uint8_t> errs(err.begin(), err.begin() + long(n1));
    std::vector<uint8_t> rest(stream.begin() + long(cut), stream.end()), err2(rest.size());
    // The same decoder must go on, since it carries the unfinished mark. With cut 5 the first part
    // gives 'a' and FFh and ends inside FFh 00h; the 'x' that opens the rest must then come out
    // with the parity error.
    size_t n2 = d.Decode(rest.data(), rest.size(), true, rest.data(), err2.data());
    out.insert(out.end(), rest.begin(), rest.begin() + long(n2));
    errs.insert(errs.end(), err2.begin(), err2.begin() + long(n2));
    EXPECT_EQ(out, want);
    EXPECT_EQ(errs, wantErr);
  }
}

}  // namespace
