// What the interrupt handler records while the main line is in the middle of an operation is
// never lost: the line is pumped at every safe point, and an event on the line (carrier drop,
// a byte with an error, a burst) comes at each step of the operation in turn.
#include <functional>

#include "tests/serial/serial_fixture.h"

using door::CloseAllPorts;
using door::ErrParity;
using door::FlowRxDtr;
using door::FlowRxRts;
using door::ParityNone;
using door::PortError;
using door::PortHandle;
using door::SetUartFifo;
using door::UartSnapshot;

namespace {

// A caller whose event comes at a chosen look of the UART at the line (one a device pump),
// in time for the UART to see it at that look.
struct CueCaller : sim::Caller {
  int cue = -1;
  void (*event)(CueCaller&) = nullptr;
  size_t Receive(uint8_t* bytes, uint8_t* errors, size_t max) override {
    if (cue >= 0 && cue-- == 0) event(*this);
    return sim::Caller::Receive(bytes, errors, max);
  }
};

struct Scene {
  sim::Machine machine;
  CueCaller line;
  PortHandle port;
  UartSnapshot snapshot;
  uint8_t status = 0;

  Scene() { port = OpenOnOwnMachine(machine, 1, &line); }
  ~Scene() { CloseAllPorts(); }
};

struct Case {
  const char* name;
  void (*prepare)(Scene&);
  void (*event)(CueCaller&);
  void (*operation)(Scene&);
  bool (*kept)(Scene&);  // after the line has settled
};

void Nothing(Scene&) {}
void CarrierDrops(CueCaller& line) { line.SetCarrier(false); }
bool CarrierGone(Scene& s) { return !CarrierPresent(s.port); }

const Case Cases[] = {
    {"the speed set while the carrier drops", Nothing, CarrierDrops,
     [](Scene& s) { SetLineParams(s.port, 2400, ParityNone, 8, 1); }, CarrierGone},
    {"the registers written back while the carrier drops",
     [](Scene& s) { SaveUartState(s.port, s.snapshot); }, CarrierDrops,
     [](Scene& s) { RestoreUartState(s.port, s.snapshot); }, CarrierGone},
    {"the line status read while a byte with a parity error comes", Nothing,
     [](CueCaller& line) { line.WriteByte('p', pc::LineParityError); },
     [](Scene& s) { ReadLineStatus(s.port); },
     [](Scene& s) {
       uint8_t b;
       ReceiveByte(s.port, b);
       return PortError == ErrParity;
     }},
    {"the change bits taken while the carrier drops", Nothing, CarrierDrops,
     [](Scene& s) { s.status = TakeModemStatus(s.port, 0xF0); },
     [](Scene& s) { return ((s.status | TakeModemStatus(s.port, 0xFF)) & 0x08) != 0; }},
    {"the modem lines read while a byte fills the buffer to the stop level",
     [](Scene& s) {
       SetHardwareFlow(s.port, true, 10, 10, FlowRxDtr);
       s.line.Write("0123456789");
       SettleLines();
     },
     [](CueCaller& line) { line.Write("A"); },
     [](Scene& s) {
       bool dtr, rts;
       ReadModemLines(s.port, dtr, rts);
     },
     [](Scene& s) {
       uint8_t b;
       while (ReceiveReady(s.port)) ReceiveByte(s.port, b);
       return s.line.Dtr() && !s.port->RxHeld;
     }},
    {"the receive buffer emptied while a burst comes, both flow lines held",
     [](Scene& s) {
       SetUartFifo(0x3F8, true, 1);
       SetHardwareFlow(s.port, true, 10, 10, FlowRxDtr | FlowRxRts);
       s.line.Write("0123456789ab");
       SettleLines();
     },
     [](CueCaller& line) { line.Write("ABCDEFGHIJKLMNOP"); },
     [](Scene& s) { FlushInput(s.port); },
     [](Scene& s) {
       uint8_t b;
       while (ReceiveReady(s.port)) ReceiveByte(s.port, b);
       return s.line.Dtr() && s.line.Rts() && !s.port->RxHeld;
     }},
};

TEST(UartRace, NothingTheHandlerRecordsIsLost) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.name);
    // Each look of the operation in turn, until the operation is over before the event.
    int cue = 0;
    for (bool during = true; during; ++cue) {
      Scene s;
      ASSERT_EQ(PortError, 0);
      c.prepare(s);
      pc::PumpInterval = 1;
      s.line.event = c.event;
      s.line.cue = cue;
      c.operation(s);
      during = s.line.cue < 0;
      if (!during) s.line.cue = 0;  // the event comes at the next look
      SettleLines();
      EXPECT_TRUE(c.kept(s)) << "event at look " << cue;
    }
    EXPECT_GT(cue, 1);
  }
}

}  // namespace
