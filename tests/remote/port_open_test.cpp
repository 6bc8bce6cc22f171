// Opening a remote call: the port as the BBS left it (speed and format kept and read back, DTR
// and RTS raised, the FIFO of a 16550A on), the terminal probes with their bytes and waits, and
// the local screen's answer to a cursor-position request.
#include <gtest/gtest.h>

#include <string>

#include "door/call/port_open.h"
#include "door/io/ansi_terminal.h"
#include "door/io/key_input.h"
#include "door/io/routing.h"
#include "door/startup.h"
#include "door/state/door_state.h"
#include "game/info_file.h"
#include "tests/support/remote_call.h"

using door::AnsiTerminal;
using door::Both;
using door::Door;
using door::DoorPort;
using door::DoorStartup;
using door::GetKey;
using door::MoveCursor;
using door::OpenPort;
using door::PortLayerStartup;
using door::UtilityStartup;
using door::WriteText;
using game::InfoFileStartup;
using game::RunExtension;

namespace {

using remote::RemoteCall;

TEST_F(RemoteCall, ThePortIsOpenedAsTheBbsLeftItAndItsSpeedReadBack) {
  caller.SetInitialFormat(19200, 0x1A);  // 7 data bits, even parity
  Prepare();
  Info("1", "1", "60", "57600");  // the info file's port speed is not what the line runs at
  LeaveBbsHandler();
  Begin();
  ASSERT_TRUE(CallerSees("You can play any grid between"));
  EXPECT_EQ(Door.PortSpeed, 19200);
  EXPECT_EQ(Door.ConnectSpeed, 28800);
  const pc::Uart& u = pc::UartAt(1);
  EXPECT_EQ(u.Lcr, 0x1A);
  EXPECT_EQ(u.Dll, 6);
  EXPECT_EQ(u.Dlm, 0);
  EXPECT_EQ(caller.Speed(), 19200u);
  EXPECT_EQ(caller.LineControl(), 0x1A);
  EXPECT_EQ(u.Mcr & 0x0B, 0x0B);  // DTR, RTS and OUT2
  EXPECT_TRUE(caller.Dtr());
  EXPECT_TRUE(caller.Rts());
  EXPECT_TRUE(u.FifoOn);
  EXPECT_EQ(u.Trigger, 8);
  EXPECT_NE(pc::GetIntVec(0x0C), found.Vector);  // the door's own handler while it runs
  EXPECT_EQ(AnsiTerminal.ReportPort, DoorPort);
  Send("0\r");
  ASSERT_TRUE(m.Ended());
  EXPECT_EQ(m.ExitCode(), 0);
  EXPECT_EQ(remote::Com1State(), found);
  EXPECT_TRUE(caller.Dtr());
  EXPECT_EQ(caller.DtrDrops(), 0);
  EXPECT_EQ(caller.Speed(), 19200u);
}

// ------------------------------------------------------------------------------------------
// The probes, with RipCheck and MaxCheck set as a test machine does before the port opens.

void ProbingEntry() {
  UtilityStartup();
  PortLayerStartup();
  DoorStartup();
  InfoFileStartup();
  Door.RipCheck = true;
  Door.MaxCheck = true;
  RunExtension();
  pc::Halt(0);
}

const std::string Black = "\x1b[0m\x1b[40m\x1b[30m", Grey = "\x1b[0m\x1b[40m\x1b[37m";
const std::string RipProbe = "\r\nChecking for RIP\r\n" + Black + "\x1b[!" + Grey;
const std::string MaxProbe = Black + "\x1b[!\xff\x7e\x7f\xff" + Grey;

struct Probes : RemoteCall {
  size_t seen = 0;
  // What the caller received since the last look.
  std::string New() {
    screen.Update();
    std::string s = screen.Fed().substr(seen);
    seen = screen.Fed().size();
    return s;
  }
  void Start() {
    Prepare();
    Begin(ProbingEntry);
  }
};

TEST_F(Probes, UnansweredProbesWaitTwoSecondsAndOneAndChangeNothing) {
  Start();
  EXPECT_EQ(New(), RipProbe);
  m.Advance(1.9);
  EXPECT_EQ(New(), "");
  m.Advance(0.2);
  EXPECT_EQ(New(), MaxProbe);
  m.Advance(0.9);
  EXPECT_EQ(New(), "");
  m.Advance(0.2);
  EXPECT_NE(New().find("You can play any grid between"), std::string::npos);
  EXPECT_EQ(Door.GraphicsMode, 1);
  EXPECT_EQ(Door.RipVersion, 0);
  EXPECT_EQ(Door.MaxVersion, 0);
}

TEST_F(Probes, ARipAnswerIsShownToBothAndAMaxAnswerFollowsIt) {
  Start();
  EXPECT_EQ(New(), RipProbe);
  m.Advance(1);
  caller.Write("RIPSCRIP015400");
  m.RunUntilIdle();
  m.Advance(2.0);  // a reply shorter than 25 characters is read until 40 ticks have passed
  EXPECT_EQ(New(), "");
  m.Advance(0.3);
  EXPECT_EQ(New(), "Rip Detected : RIPSCRIP015400\r\nRip version :1\r\n" + MaxProbe);
  EXPECT_EQ(Door.RipVersion, 1);
  EXPECT_EQ(Door.GraphicsMode, 3);
  // The MAX probe's lines are the sysop's alone.
  EXPECT_TRUE(SysopSees("Checking for Max Graphics"));
  caller.Write("MAX v3.1");
  m.RunUntilIdle();
  m.Advance(1.2);  // its reply is read for 20 ticks
  EXPECT_NE(New().find("You can play any grid between"), std::string::npos);
  EXPECT_EQ(Door.MaxVersion, 31);
  EXPECT_EQ(Door.GraphicsMode, 4);
  EXPECT_EQ(screen.Fed().find("Max"), std::string::npos);
}

// Any answer to the RIP probe counts; a reply with a "." or without "RIP" shows nothing. A MAX
// reply without a "." is no answer.
TEST_F(Probes, AnyRipAnswerCountsAndAMaxAnswerNeedsAVersion) {
  Start();
  New();
  caller.Write("RIP1.54");
  m.RunUntilIdle();
  m.Advance(2.5);
  EXPECT_EQ(New(), MaxProbe);
  EXPECT_EQ(Door.GraphicsMode, 3);
  EXPECT_EQ(Door.RipVersion, 0);
  caller.Write("MAX");
  m.RunUntilIdle();
  m.Advance(1.5);
  EXPECT_EQ(Door.GraphicsMode, 3);
  EXPECT_EQ(Door.MaxVersion, 0);
}

// The caller's answer is shown as text: a control code in it acts on nothing, and one left
// unfinished at its end does not run on into the next line.
struct Answer {
  const char* Name;
  std::string Reply, Shown;  // Shown: the two lines after "Rip Detected : "
};
std::ostream& operator<<(std::ostream& o, const Answer& a) { return o << a.Name; }

struct ProbeAnswers : Probes, ::testing::WithParamInterface<Answer> {};

TEST_P(ProbeAnswers, AreShownWithoutTheirControlCodes) {
  Start();
  New();
  caller.Write(GetParam().Reply);
  m.RunUntilIdle();
  m.Advance(2.5);
  EXPECT_EQ(New(), "Rip Detected : " + GetParam().Shown + "\r\n" + MaxProbe);
  m.Advance(1.5);
  EXPECT_EQ(Door.OutputRouting, Both);
  EXPECT_EQ(Compare(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Probes, ProbeAnswers,
    ::testing::Values(Answer{"codes_inside", "RIP\x10\"\x10" "C1Ex", "RIPx\r\nRip version :0"},
                      Answer{"a_code_left_unfinished", "RIPSCRIP015400\x10" "c", "RIPSCRIP015400\r\nRip version :1"}),
    [](const auto& info) { return std::string(info.param.Name); });

// ------------------------------------------------------------------------------------------
// "\e[6n" in the output: the local screen answers the caller with the cursor position, through
// interrupt 14h function 1; in a local run nothing is sent.

std::string BiosSent;
pc::FarPtr BiosSerial = 0;
void RecordBiosSerial(pc::Registers& r) {
  if (r.AH() == 0x01) BiosSent += char(r.AL());
  pc::HandlerAt(BiosSerial)(r);
}
uint8_t FirstKey = 0;

void AskForTheCursor() {
  UtilityStartup();
  PortLayerStartup();
  DoorStartup();
  Door.PortNumber = BiosSent.empty() ? 1 : 0;
  OpenPort();
  MoveCursor(12, 3);
  WriteText("\x1b[6n");
  FirstKey = GetKey();
  pc::Halt(0);
}

struct CursorReport : RemoteCall {
  void Hook() {
    BiosSent.clear();
    BiosSerial = pc::GetIntVec(0x14);
    pc::SetIntVec(0x14, RecordBiosSerial);
  }
};

// Keeps the bytes of `part` found in order in `whole`, the rest dropped.
bool InOrder(const std::string& whole, const std::string& part) {
  size_t at = 0;
  for (char c : part) {
    at = whole.find(c, at);
    if (at == std::string::npos) return false;
    ++at;
  }
  return true;
}

TEST_F(CursorReport, TheCallerGetsTheCursorPositionThroughTheBios) {
  Hook();
  Begin(AskForTheCursor);
  EXPECT_EQ(BiosSent, "\x1b[3;12R");
  EXPECT_TRUE(InOrder(screen.Fed(), "\x1b[3;12H\x1b[6n"));
  EXPECT_TRUE(InOrder(screen.Fed(), "\x1b[3;12R"));
  // The answer goes out as the request's last byte is shown locally, before that byte is
  // sent: the caller's terminal sees the request cut and does not answer it.
  size_t report = screen.Fed().find("\x1b[3;12R");
  ASSERT_NE(report, std::string::npos);
  EXPECT_GT(screen.Fed().find('n', screen.Fed().find("\x1b[3;12H")), report);
  Send("q");
  EXPECT_TRUE(m.Ended());
  EXPECT_EQ(FirstKey, 'q');
}

TEST_F(CursorReport, ALocalRunSendsNothing) {
  Hook();
  BiosSent = "x";  // the entry makes this a local run
  Begin(AskForTheCursor);
  EXPECT_EQ(BiosSent, "x");
  EXPECT_EQ(screen.Fed(), "");
  EXPECT_EQ(AnsiTerminal.ReportPort, nullptr);
}

}  // namespace

namespace {

// ------------------------------------------------------------------------------------------
// The driver of the device type, and the IRQ override, as a test machine sets them before the
// port opens.

uint8_t TestDeviceType = 1, TestIrqOverride = 0;

void DeviceEntry() {
  UtilityStartup();
  PortLayerStartup();
  DoorStartup();
  InfoFileStartup();
  Door.DeviceType = TestDeviceType;
  Door.IrqOverride = TestIrqOverride;
  RunExtension();
  pc::Halt(0);
}

struct Device {
  const char* Name;
  uint8_t Type, IrqOverride;
  uint8_t UartIrq;        // where the machine has COM1's UART
  bool InterruptDriven;   // the UART driver carries the call (else the BIOS serial services)
  bool Opens;
};

std::ostream& operator<<(std::ostream& o, const Device& d) { return o << d.Name; }

class DeviceTypes : public ::testing::TestWithParam<Device> {};

struct DeviceCall : RemoteCall {
  void TestBody() override {}
};

TEST_P(DeviceTypes, OpenTheCallWithTheirDriver) {
  const Device& dv = GetParam();
  DeviceCall t;
  pc::ConfigureUart(1, 0x3F8, dv.UartIrq, pc::UartKind::Uart16550A);
  TestDeviceType = dv.Type;
  TestIrqOverride = dv.IrqOverride;
  t.Prepare();
  const uint8_t vector = uint8_t(dv.UartIrq + 8);
  const pc::FarPtr before = pc::GetIntVec(vector), irq4Before = pc::GetIntVec(0x0C);
  t.Begin(DeviceEntry);
  if (!dv.Opens) {
    ASSERT_TRUE(t.AdvanceUntilSysopSees("Async Structure was NOT initialized properly!", 5)) << sim::ScreenDump();
    ASSERT_TRUE(t.m.RunToEnd(10));
    EXPECT_EQ(t.m.ExitCode(), 0);
    return;
  }
  ASSERT_TRUE(t.CallerSees("You can play any grid between")) << t.screen.Dump();
  const pc::Uart& u = pc::UartAt(1);
  if (dv.InterruptDriven) {
    EXPECT_EQ(u.Ier, 0x0D);
    EXPECT_NE(pc::GetIntVec(vector), before);
    EXPECT_TRUE(u.FifoOn);
  } else {
    EXPECT_EQ(u.Ier, 0x00);
    EXPECT_EQ(pc::GetIntVec(vector), before);
    EXPECT_FALSE(u.FifoOn);
  }
  if (vector != 0x0C) {
    EXPECT_EQ(pc::GetIntVec(0x0C), irq4Before);
  }
  t.Send("1\r");
  EXPECT_TRUE(t.CallerSees("Your Command :"));
  EXPECT_EQ(t.Compare(), "");
  t.Send("x");
  t.Send("0\r");
  ASSERT_TRUE(t.m.Ended());
  EXPECT_EQ(t.m.ExitCode(), 0);
  EXPECT_EQ(pc::GetIntVec(vector), before);
  EXPECT_EQ(t.Log(), "");
}

INSTANTIATE_TEST_SUITE_P(
    PortOpening, DeviceTypes,
    ::testing::Values(Device{"uart", 1, 0, 4, true, true},
                      // Unknown device types keep the driver installed at start-up: the UART's.
                      Device{"type_0_keeps_the_uart", 0, 0, 4, true, true},
                      Device{"type_5_keeps_the_uart", 5, 0, 4, true, true},
                      Device{"bios_interrupt_14h", 3, 0, 4, false, true},
                      Device{"fossil_without_a_fossil", 2, 0, 4, false, false},
                      // The UART sits on IRQ 5 and the override says so: its vector is 0Dh.
                      Device{"irq_override", 1, 5, 5, true, true}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
