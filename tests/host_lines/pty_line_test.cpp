#include <gtest/gtest.h>
#include <pty.h>

#include <cstring>

#include "host/serial_endpoint_open.h"
#include "tests/support/line_helpers.h"

namespace {

using lines_test::Bytes;

bool SameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && cfgetospeed(&a) == cfgetospeed(&b) &&
         cfgetispeed(&a) == cfgetispeed(&b) && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A pty as a BBS leaves it: 2400 bit/s, 2 stop bits, in canonical mode with echo. (A pty keeps
// 8 data bits and no parity whatever it is told.)
class PtyLine : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios t;
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    cfsetispeed(&t, B2400);
    cfsetospeed(&t, B2400);
    t.c_cflag |= CSTOPB;
    t.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    fcntl(master, F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    if (master >= 0) close(master);
    close(slave);
  }
  termios Now() {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }

  int master = -1, slave = -1;
  char name[256] = {};
  termios before{};
};

TEST_F(PtyLine, StartsAsTheDeviceIsSetAndIsRestoredAtClose) {
  std::string error;
  {
    auto line = host::OpenEndpoint(name, error);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->IsTty());
    uint32_t bps = 38400;
    uint8_t lcr = 0x03;
    line->InitialFormat(bps, lcr);
    EXPECT_EQ(bps, 2400u);
    EXPECT_EQ(lcr, 0x07);  // 8N2
    termios raw = Now();
    EXPECT_EQ(cfgetospeed(&raw), speed_t(B2400));
    EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t(CS8 | CSTOPB));
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);

    // The divisor latch and LCR as the door programs them.
    line->SetFormat(9600, 0x03);
    termios t = Now();
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t(CS8));
    line->SetFormat(115200 / 7, 0x87);  // divisor 7, DLAB set, 8N2
    t = Now();
    EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t(CS8 | CSTOPB));
    // A break on and off: a pty takes no break; the bytes around it pass in order and the
    // format stays.
    auto ab = Bytes("ab"), c = Bytes("c");
    line->Send(ab.data(), ab.size());
    line->SetBreak(true);
    line->SetBreak(false);
    line->Send(c.data(), c.size());
    line->Flush();
    EXPECT_EQ(line->Pending(), 0u);
    EXPECT_EQ(lines_test::ReadExactly(master, 3), Bytes("abc"));
    t = Now();
    EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
    EXPECT_FALSE(SameTermios(Now(), before));
  }
  EXPECT_TRUE(SameTermios(Now(), before));
}

TEST_F(PtyLine, BytesPassUntranslated) {
  std::string error;
  auto line = host::OpenEndpoint(name, error);
  ASSERT_NE(line, nullptr);
  // FFh, NUL, CR and LF as they are: no echo, no CR/LF mapping, marks taken out again.
  auto in = Bytes(std::string("a\r\n\xff\x00\xff\xff" "b\x03", 9));
  lines_test::WriteAll(master, in);
  EXPECT_EQ(lines_test::ReceiveFromLine(*line, in.size()), in);
  auto out = Bytes("x\ny\r\n\xff");
  ASSERT_EQ(line->Send(out.data(), out.size()), out.size());
  line->Flush();
  EXPECT_EQ(lines_test::ReadExactly(master, out.size()), out);
  EXPECT_TRUE(lines_test::ReadAvailable(master).empty());  // and nothing echoed
}

TEST_F(PtyLine, NoModemLinesMeansConnectedUntilHangUp) {
  std::string error;
  auto line = host::OpenEndpoint(name, error);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->ModemInputs(), pc::LineCts | pc::LineDsr | pc::LineDcd);
  line->SetModemControl(false, false);
  line->SetModemControl(true, true);
  uint8_t b[8], e[8];
  EXPECT_EQ(line->Receive(b, e, 8), 0u);
  close(master);
  master = -1;
  pollfd fds[2];
  ASSERT_EQ(line->PollFds(fds), 1);
  ASSERT_EQ(poll(fds, 1, 5000), 1);  // the hang-up wakes the waiting host
  line->Polled(fds, 1);
  EXPECT_EQ(line->ModemInputs() & pc::LineDcd, 0);
  EXPECT_EQ(line->Receive(b, e, 8), 0u);
  EXPECT_FALSE(line->Connected());
}

TEST_F(PtyLine, HangUpFoundByReadingDropsCarrier) {
  std::string error;
  auto line = host::OpenEndpoint(name, error);
  ASSERT_NE(line, nullptr);
  close(master);
  master = -1;
  uint8_t b[8], e[8];
  EXPECT_EQ(line->Receive(b, e, 8), 0u);
  EXPECT_EQ(line->ModemInputs(), 0);
  auto out = Bytes("lost");
  EXPECT_EQ(line->Send(out.data(), out.size()), out.size());
}

TEST_F(PtyLine, InheritedTtyIsALineToo) {
  std::string error;
  int fd = open(name, O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  {
    auto line = host::OpenEndpoint("fd:" + std::to_string(fd), error);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->IsTty());
    lines_test::WriteAll(master, Bytes("k"));
    EXPECT_EQ(lines_test::ReceiveFromLine(*line, 1), Bytes("k"));
    EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
  }
  EXPECT_TRUE(SameTermios(Now(), before));
  EXPECT_LT(fcntl(fd, F_GETFD), 0);  // taken over and closed
}

}  // namespace
