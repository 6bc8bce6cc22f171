// Long runs through the UART driver: 100 kB each way, and a randomised run with interrupts
// arriving at every safe point.
#include <random>

#include "tests/serial/serial_fixture.h"

using door::ErrTimedOut;
using door::FlowRxRts;
using door::FlowTxCts;
using door::IerIdle;
using door::IerSending;
using door::PortError;
using door::PortHandle;
using door::SetUartFifo;

namespace {

std::string Pattern(size_t n, uint32_t seed) {
  std::mt19937 r(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(r());
  return s;
}

// The ring's positions agree with its count.
void ExpectRingConsistent(const uint8_t* start, const uint8_t* head, const uint8_t* tail,
                          const uint8_t* end, uint16_t count, uint16_t size) {
  ASSERT_LE(count, size);
  ASSERT_TRUE(head >= start && head < end && tail >= start && tail < end);
  size_t span = size_t((head - tail + size) % size);
  ASSERT_EQ(span, size_t(count % size));
}

void ExpectConsistent(PortHandle p) {
  ExpectRingConsistent(p->InStart, p->InHead, p->InTail, p->InEnd, p->InCount, p->InSize);
  ExpectRingConsistent(p->OutStart, p->OutHead, p->OutTail, p->OutEnd, p->OutCount, p->OutSize);
  // The transmit interrupt is enabled exactly while the driver says so (looked at with
  // interrupts off, or the handler could change one between the two looks).
  uint16_t flags = pc::SaveFlags();
  pc::Cli();
  uint8_t ier = pc::PortIn(uint16_t(p->BaseAddress + 1));
  bool threOn = p->ThreIrqOn;
  pc::RestoreFlags(flags);
  ASSERT_EQ(ier, threOn ? IerSending : IerIdle);
}

using UartStream = SerialTest;

TEST_F(UartStream, HundredKilobytesOut) {
  const std::string data = Pattern(100 * 1024, 1);
  caller.Pace(7, 100, 60);  // the caller takes what it is given only now and then
  Open();
  uint16_t maxQueued = 0;
  bool refused = false;
  ProgramBody = [&] {
    for (char c : data) {
      while (!TransmitReady(port)) pc::PeekL(pc::BiosDataSeg, pc::BdaTickCounter);
      TransmitByte(port, uint8_t(c));
      if (PortError != 0) refused = true;
      if (port->OutCount > maxQueued) maxQueued = port->OutCount;
      if (port->OutCount > port->OutSize) refused = true;
    }
    while (port->OutCount > 0) pc::PeekL(pc::BiosDataSeg, pc::BdaTickCounter);
  };
  machine.Start(RunBody);
  // The paced caller takes it all in about 19 minutes of the line's time; a queue that stops
  // moving makes the run fail at the hour, not hang.
  ASSERT_TRUE(machine.RunToEnd(3600));
  for (int i = 0; i < 100000 && caller.Received().size() < data.size(); ++i) {
    pc::PumpDevices();
    pc::SafePoint();
  }
  EXPECT_FALSE(refused);
  EXPECT_EQ(maxQueued, port->OutSize);  // the buffer did fill: the limit was exercised
  EXPECT_EQ(caller.Received().size(), data.size());
  EXPECT_TRUE(caller.Received() == data);
  EXPECT_EQ(pc::UartAt(1).BytesLost, 0u);
}

TEST_F(UartStream, HundredKilobytesIn) {
  const std::string data = Pattern(100 * 1024, 2);
  caller.Pace(8, 70, 100);
  Open();
  SetUartFifo(0x3F8, true, 8);
  caller.Write(data);
  std::string got;
  uint16_t errors = 0;
  ProgramBody = [&] {
    while (got.size() < data.size()) {
      uint8_t b;
      ReceiveByteTimed(port, b, 18);
      if (PortError == ErrTimedOut) continue;
      if (PortError != 0) ++errors;
      got += char(b);
    }
  };
  machine.Start(RunBody);
  // About 4 minutes of the line's time; a receive path that stops makes it fail at 20.
  ASSERT_TRUE(machine.RunToEnd(1200));
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(got.size(), data.size());
  EXPECT_TRUE(got == data);
  EXPECT_EQ(port->OverflowCount, 0);
}

// Interrupts at every safe point: the line is pumped at each one, at random, in both
// directions, while the main line sends, receives, peeks, counts, takes the modem status and
// releases holds, with hardware and software flow control on.
struct RandomCase {
  const char* name;
  pc::UartKind kind;
  bool fifo;
  uint32_t seed;
};
void PrintTo(const RandomCase& c, std::ostream* os) { *os << c.name; }

class UartRandom : public SerialTest, public ::testing::WithParamInterface<RandomCase> {};

TEST_P(UartRandom, StateStaysConsistent) {
  const RandomCase& c = GetParam();
  pc::ConfigureUart(1, 0x3F8, 4, c.kind);
  pc::PumpInterval = 1;
  caller.Pace(c.seed, 35, 30);
  Open(0, 512);
  if (c.fifo) SetUartFifo(0x3F8, true, 8);
  SetHardwareFlow(port, true, 300, 150, FlowRxRts | FlowTxCts);
  ASSERT_EQ(PortError, 0);
  SetSoftwareFlow(port, true, 200, 100, 0x03);  // send XOFF/XON, and obey them
  ASSERT_EQ(PortError, 0);

  std::mt19937 random(c.seed);
  auto chance = [&](int percent) { return int(random() % 100) < percent; };
  std::string sent, incoming, received;  // ours out; the caller's data; what we took
  size_t callerSent = 0;                 // caller's data bytes written to the line
  auto dataByte = [](size_t i) {
    uint8_t b = uint8_t(0x20 + i % 0x5F);  // never XON or XOFF
    return b;
  };
  unsigned long interruptsBefore = pc::InterruptsAcknowledged;

  for (int step = 0; step < 150000; ++step) {
    switch (random() % 10) {
      case 0:
      case 1:
        if (TransmitReady(port)) {
          uint8_t b = dataByte(sent.size() * 7);
          TransmitByte(port, b);
          ASSERT_EQ(PortError, 0);
          sent += char(b);
        }
        break;
      case 2:
      case 3:
        if (ReceiveReady(port)) {
          uint8_t b;
          ReceiveByte(port, b);
          ASSERT_EQ(PortError, 0) << "step " << step;
          received += char(b);
          ASSERT_EQ(received.back(), incoming[received.size() - 1]) << "step " << step;
        }
        break;
      case 4: {
        uint16_t n = InputCount(port);
        if (n > 0) {
          uint16_t pos = uint16_t(1 + random() % n);
          uint8_t b;
          PeekByte(port, b, pos);
          ASSERT_EQ(PortError, 0);
          ASSERT_EQ(char(b), incoming[received.size() + pos - 1]);
        }
        break;
      }
      case 5: {
        // The caller sends bursts, never more than the receive buffer can hold, in spells
        // that fill the buffer and spells that let it drain.
        if ((step / 2000) % 2) break;
        size_t outstanding = callerSent - received.size();
        size_t n = random() % 40;
        for (size_t i = 0; i < n && outstanding + i < 480; ++i) {
          uint8_t b = dataByte(callerSent);
          caller.WriteByte(b);
          incoming += char(b);
          ++callerSent;
        }
        if (chance(10)) caller.Write(chance(50) ? "\x13" : "\x11");
        break;
      }
      case 6:
        caller.SetCts(chance(70));
        break;
      case 7:
        if (chance(10)) SetFlowChars(port, 0x11, 0x13, true);
        CarrierPresent(port);
        TakeModemStatus(port, 0xF0);
        break;
      case 8: {
        uint16_t inFree, outFree, inUsed, outUsed;
        ReadBufferCounts(port, inFree, outFree, inUsed, outUsed);
        ASSERT_EQ(inFree + inUsed, port->InSize);
        ASSERT_EQ(outFree + outUsed, port->OutSize);
        break;
      }
      default:
        pc::SafePoint();
        break;
    }
    {
      SCOPED_TRACE("step " + std::to_string(step));
      ExpectConsistent(port);
    }
    ASSERT_EQ(port->OverflowCount, 0);
    ASSERT_EQ(caller.Rts(), !port->RxHeld) << "step " << step;
    if (HasFatalFailure()) return;
  }

  // Let everything through: lines up, the remote's hold released, our buffer read empty.
  caller.SetCts(true);
  caller.Write("\x11");
  for (int i = 0; i < 2000000; ++i) {
    pc::SafePoint();
    if (ReceiveReady(port)) {
      uint8_t b;
      ReceiveByte(port, b);
      received += char(b);
    }
    if (received.size() == callerSent && caller.Pending() == 0 && port->OutCount == 0 &&
        pc::UartAt(1).TxCount == 0)
      break;
  }
  EXPECT_EQ(received, incoming);
  std::string out = caller.Received();
  std::string data;
  int xoffs = 0, xons = 0;
  bool alternate = true;  // XOFF, XON, XOFF, ... each once
  for (char ch : out) {
    if (ch == 0x13) {
      alternate = alternate && xoffs == xons;
      ++xoffs;
    } else if (ch == 0x11) {
      ++xons;
      alternate = alternate && xoffs == xons;
    } else {
      data += ch;
    }
  }
  EXPECT_EQ(data, sent);
  EXPECT_EQ(pc::UartAt(1).BytesLost, 0u);
  EXPECT_GT(xoffs, 5);  // the flow control was exercised
  EXPECT_EQ(xons, xoffs);
  EXPECT_TRUE(alternate);
  EXPECT_GT(caller.RtsDrops(), 0);
  EXPECT_GT(pc::InterruptsAcknowledged - interruptsBefore, 10000u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UartRandom,
    ::testing::Values(RandomCase{"fifo16550A", pc::UartKind::Uart16550A, true, 11},
                      RandomCase{"plain16450", pc::UartKind::Uart16450, false, 12},
                      RandomCase{"nofifo16550A", pc::UartKind::Uart16550A, false, 13},
                      RandomCase{"fifo16550", pc::UartKind::Uart16550, true, 14},
                      RandomCase{"plain8250B", pc::UartKind::Uart8250B, false, 15}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
