/*
 * Follows a COM port's setting from text to an open line: the parser alone against a table, the
 * fallback for an unset variable, settings that cannot be opened, and the lines kept per port. The
 * state shared by the port tests is the SLX_COMn environment plus the lines already opened. They
 * therefore set the variables first, then call CloseComLines so that the next lookup opens from
 * the new setting, and close and unset again at the end so that later tests start clean.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/monotonic_clock.h"
#include "host/serial_endpoint_open.h"
#include "host/serial_endpoint_ports.h"
#include "host/settings.h"
#include "lines/utf8_code_page.h"
#include "tests/support/line_helpers.h"

namespace {

using host::EndpointKind;

// One setting and what parsing it must give. In a row with Valid false the later fields are only
// filler, since the test stops at the parser's refusal. Utf8 and Detect default to false so that
// rows without those options can leave them out.
struct SettingCase {
  const char* Setting;
  bool Valid;
  EndpointKind Kind;
  const char* Host;  // or path
  int Number;        // port or fd
  bool Telnet;
  bool Utf8 = false;
  bool Detect = false;
};

// The refused rows mark the limits: ports run from 1 to 65535, so 0 and 65536 fail, and a sign or
// trailing letter spoils a number. An IPv6 address needs brackets to keep its colons apart from
// the port's: [::1]:65535 gives host ::1, while ::1:23 is refused. An empty or repeated option
// fails as well.
const SettingCase Settings[] = {
    {"/dev/ttyS0", true, EndpointKind::Device, "/dev/ttyS0", 0, false},
    {"/dev/pts/7,telnet", true, EndpointKind::Device, "/dev/pts/7", 0, true},
    {"fd:3", true, EndpointKind::Fd, "", 3, false},
    {"fd:0,telnet", true, EndpointKind::Fd, "", 0, true},
    {"stdio", true, EndpointKind::Stdio, "", 0, false},
    {"stdio,telnet", true, EndpointKind::Stdio, "", 0, true},
    {"tcp:bbs.example:23", true, EndpointKind::Tcp, "bbs.example", 23, false},
    {"tcp:127.0.0.1:2323,telnet", true, EndpointKind::Tcp, "127.0.0.1", 2323, true},
    {"tcp:[::1]:65535", true, EndpointKind::Tcp, "::1", 65535, false},
    {"listen:2323", true, EndpointKind::Listen, "", 2323, false},
    {"listen:127.0.0.1:23,telnet", true, EndpointKind::Listen, "127.0.0.1", 23, true},
    {"listen:[::]:23", true, EndpointKind::Listen, "::", 23, false},
    // Nothing an endpoint can be made of.
    {"", false, EndpointKind::Device, "", 0, false},
    {"/", false, EndpointKind::Device, "", 0, false},
    {"ttyS0", false, EndpointKind::Device, "", 0, false},
    {"fd:", false, EndpointKind::Fd, "", 0, false},
    {"fd:-1", false, EndpointKind::Fd, "", 0, false},
    {"fd:3x", false, EndpointKind::Fd, "", 0, false},
    {"fd:99999999999", false, EndpointKind::Fd, "", 0, false},
    {"stdio,ssh", false, EndpointKind::Stdio, "", 0, false},
    {"tcp:host", false, EndpointKind::Tcp, "", 0, false},
    {"tcp::23", false, EndpointKind::Tcp, "", 0, false},
    {"tcp:host:0", false, EndpointKind::Tcp, "", 0, false},
    {"tcp:host:65536", false, EndpointKind::Tcp, "", 0, false},
    {"tcp:host:+23", false, EndpointKind::Tcp, "", 0, false},
    {"tcp:::1:23", false, EndpointKind::Tcp, "", 0, false},
    {"tcp:[::1]23", false, EndpointKind::Tcp, "", 0, false},
    {"listen:", false, EndpointKind::Listen, "", 0, false},
    {"listen::23", false, EndpointKind::Listen, "", 0, false},
    {"listen:23,telnet,telnet", false, EndpointKind::Listen, "", 0, false},
    {"listen:23,", false, EndpointKind::Listen, "", 0, false},
    {"listen:23,,telnet", false, EndpointKind::Listen, "", 0, false},
    {"fd:3,utf8,utf8", false, EndpointKind::Fd, "", 0, false},
    // Options in any order.
    {"listen:2323,telnet,utf8", true, EndpointKind::Listen, "", 2323, true, true, false},
    {"fd:3,utf8", true, EndpointKind::Fd, "", 3, false, true, false},
    {"stdio,detect,telnet", true, EndpointKind::Stdio, "", 0, true, false, true},
    {"/dev/pts/7,utf8,detect", true, EndpointKind::Device, "/dev/pts/7", 0, false, true, true},
};

TEST(EndpointSetting, Parses) {
  std::string error;
  for (const auto& c : Settings) {
    SCOPED_TRACE(c.Setting);
    host::Endpoint e;
    ASSERT_EQ(host::ParseEndpoint(c.Setting, e, error), c.Valid);
    if (!c.Valid) continue;
    EXPECT_EQ(e.Kind, c.Kind);
    EXPECT_EQ(e.Telnet, c.Telnet);
    EXPECT_EQ(e.Utf8, c.Utf8);
    EXPECT_EQ(e.Detect, c.Detect);
    // Only the fields that the kind uses are compared; for stdio there is neither a name nor a
    // number to check.
    switch (c.Kind) {
      case EndpointKind::Device: EXPECT_EQ(e.Path, c.Host); break;
      case EndpointKind::Fd: EXPECT_EQ(e.Fd, c.Number); break;
      case EndpointKind::Stdio: break;
      case EndpointKind::Tcp:
      case EndpointKind::Listen:
        EXPECT_EQ(e.Host, c.Host);
        EXPECT_EQ(e.Port, c.Number);
        break;
    }
  }
}

// COM ports count from 1 and the ttyS devices from 0, hence COM3 and ttyS2.
TEST(EndpointSetting, UnsetComPortIsThePcsSerialDevice) {
  unsetenv("SLX_COM3");
  EXPECT_EQ(host::ComSetting(3), "/dev/ttyS2");
  setenv("SLX_COM3", "listen:2323,telnet", 1);
  EXPECT_EQ(host::ComSetting(3), "listen:2323,telnet");
  unsetenv("SLX_COM3");
}

TEST(EndpointSetting, WhatCannotBeOpenedIsNoLine) {
  std::string error;
  // Duplicating and closing at once yields a descriptor number that was valid a moment ago and now
  // refers to nothing.
  int closedFd = dup(0);
  close(closedFd);
  const std::string none[] = {
      "bogus",
      "/nonexistent/ttyS0",
      "/dev/null",  // not a tty
      "fd:" + std::to_string(closedFd),
  };
  for (const auto& s : none) {
    SCOPED_TRACE(s);
    // Emptied for each setting, so a message left by the previous one cannot satisfy the check
    // below.
    error.clear();
    EXPECT_EQ(host::OpenEndpoint(s, error), nullptr);
    EXPECT_FALSE(error.empty());
  }
}

TEST(EndpointSetting, ComPortsOpenOnceAsTheirSettingsSay) {
  lines_test::SocketPair sp;
  setenv("SLX_COM2", ("fd:" + std::to_string(sp.Line)).c_str(), 1);
  // Set but empty differs from unset: it switches the port off instead of falling back to the
  // serial device.
  setenv("SLX_COM4", "", 1);
  host::CloseComLines();
  host::EndpointLine* line = host::ComLine(2);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(host::ComLine(2), line);
  EXPECT_EQ(host::ComLine(4), nullptr);  // set to nothing
  EXPECT_EQ(host::ComLine(0), nullptr);
  EXPECT_EQ(host::ComLine(9), nullptr);

  // The host's pump writes what was gathered; its wait watches the line.
  ASSERT_EQ(line->Send(reinterpret_cast<const uint8_t*>("hi"), 2), 2u);
  host::FlushComLines();
  EXPECT_EQ(lines_test::ReadExactly(sp.Peer, 2), lines_test::Bytes("hi"));
  uint8_t b[4], e[4];
  // This empty read has to come before the poll set is built: a line asks to be woken for input
  // only after a Receive that left room.
  EXPECT_EQ(line->Receive(b, e, 4), 0u);
  // Two entries per port, because a line may read and write on different descriptors.
  pollfd fds[2 * host::ComPorts];
  int n = host::ComPollFds(fds, 2 * host::ComPorts);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(fds[0].fd, sp.Line);
  EXPECT_EQ(fds[0].events, POLLIN | POLLRDHUP);
  sp.ClosePeer();
  ASSERT_EQ(poll(fds, nfds_t(n), 5000), 1);
  // Hands the poll results back to the lines; the carrier drops here without another Receive.
  host::ComPolled(fds, n);
  EXPECT_EQ(line->ModemInputs() & pc::LineDcd, 0);

  host::CloseComLines();
  EXPECT_LT(fcntl(sp.Line, F_GETFD), 0);  // the line owned the inherited descriptor
  unsetenv("SLX_COM2");
  unsetenv("SLX_COM4");
}

}  // namespace

// What the code page layer holds (the start of a character, or of a late reply to the code page
// question) passes on time when nothing follows: the host's wait ends when it is due, not at
// the program's next deadline, which may be seconds away.
TEST(EndpointSetting, TheHostWakesWhenWhatTheCodePageLayerHoldsIsDue) {
  lines_test::SocketPair sp;
  setenv("SLX_COM2", ("fd:" + std::to_string(sp.Line) + ",utf8").c_str(), 1);
  host::CloseComLines();
  pc::SerialLine* line = host::ComSerialLine(2);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(host::ComLinesDeadline(), host::NoTimeLimit);
  ASSERT_EQ(write(sp.Peer, "\xC3", 1), 1);
  uint8_t b[4], e[4];
  // The hold starts somewhere between this reading and the one after Receive, so the deadline is
  // bracketed without sleeping. If the clock reads 1000 before and 1020 after, it must lie between
  // 1000 and 1020 plus HoldMicros.
  const int64_t before = host::MonotonicMicros();
  ASSERT_EQ(line->Receive(b, e, 4), 0u);  // held for the rest of the character
  const int64_t due = host::ComLinesDeadline();
  EXPECT_GE(due, before + lines::HoldMicros);
  EXPECT_LE(due, host::MonotonicMicros() + lines::HoldMicros);
  // The rest comes: nothing is held, nothing is due.
  ASSERT_EQ(write(sp.Peer, "\xA9", 1), 1);
  // Two bytes went in, C3h and A9h, but one character comes out, so the count is 1.
  ASSERT_EQ(line->Receive(b, e, 4), 1u);
  EXPECT_EQ(b[0], 0x82);  // é
  EXPECT_EQ(host::ComLinesDeadline(), host::NoTimeLimit);
  host::CloseComLines();
  unsetenv("SLX_COM2");
}
