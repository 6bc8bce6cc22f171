// The UART driver's interrupt handler as the UART sees it: what it keeps of the modem status
// from one interrupt to the next, and the register accesses it ends each interrupt with.
#include <string>
#include <vector>

#include "tests/serial/serial_fixture.h"

using door::CloseAllPorts;

namespace {

using UartHandler = SerialTest;

// Each modem-status interrupt reads MSR afresh, and that read clears the UART's change bits:
// the handler keeps the change bits 0 (CTS), 1 (DSR) and 3 (carrier) of earlier interrupts
// until a reader takes them, the ring's end (bit 2) only until the next one; the levels are
// always the latest.
TEST_F(UartHandler, ModemStatusChangeBitsAreKeptAcrossInterrupts) {
  Open();
  struct Step {
    const char* event;
    void (*apply)(sim::Caller&);
    uint8_t status;
  };
  const Step steps[] = {
      {"carrier drops", [](sim::Caller& c) { c.SetCarrier(false); }, 0x38},
      {"CTS drops", [](sim::Caller& c) { c.SetCts(false); }, 0x29},
      {"a ring begins and ends", [](sim::Caller& c) { c.SetRing(true); }, 0x29},
      {"", [](sim::Caller& c) { c.SetRing(false); }, 0x2D},
      {"DSR drops", [](sim::Caller& c) { c.SetDsr(false); }, 0x0B},
  };
  for (const Step& s : steps) {
    s.apply(caller);
    Settle();
    EXPECT_EQ(port->ModemStatus, s.status) << s.event;
  }
  EXPECT_EQ(TakeModemStatus(port, 0xF0), 0x0B);
  EXPECT_EQ(port->ModemStatus, 0x00);
  caller.SetCarrier(true);
  Settle();
  EXPECT_EQ(port->ModemStatus, 0x88);
}

// Every access to COM1's registers inside the interrupt handler, in the UART scripts' notation
// ("r1=0D", "w1=00"), one list per interrupt, on the way to the UART itself.
struct RegisterSpy {
  pc::IoDevice Uart[8]{};  // the bus's entry of each register
  pc::FarPtr Entry = 0;
  std::vector<std::vector<std::string>> Interrupts;
};
RegisterSpy Spy;

std::string Access(char kind, uint16_t port, uint8_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%c%d=%02X", kind, port - 0x3F8, value);
  return text;
}
uint8_t SpyRead(void*, uint16_t port) {
  const pc::IoDevice& d = Spy.Uart[port - 0x3F8];
  uint8_t v = d.Read(d.Self, port);
  if (pc::InInterruptHandler()) Spy.Interrupts.back().push_back(Access('r', port, v));
  return v;
}
void SpyWrite(void*, uint16_t port, uint8_t v) {
  if (pc::InInterruptHandler()) Spy.Interrupts.back().push_back(Access('w', port, v));
  const pc::IoDevice& d = Spy.Uart[port - 0x3F8];
  d.Write(d.Self, port, v);
}
void SpyEntry(pc::Registers& r) {
  Spy.Interrupts.emplace_back();
  pc::HandlerAt(Spy.Entry)(r);
}
// Between COM1's UART and the bus, and in front of the port's interrupt entry.
void InstallSpy(uint8_t vector) {
  Spy.Entry = pc::GetIntVec(vector);
  Spy.Interrupts.clear();
  for (uint16_t reg = 0; reg < 8; ++reg) Spy.Uart[reg] = pc::Bus[0x3F8 + reg];
  pc::ClaimPorts(0x3F8, 0x3FF, pc::IoDevice{SpyRead, SpyWrite, nullptr});
  pc::SetIntVec(vector, SpyEntry);
}

// Each interrupt ends by dropping the enables and writing back what they were, so that a cause
// that came after the handler's last look at IIR gives the controller a fresh edge; the 8250B is
// left alone.
TEST_F(UartHandler, EachInterruptEndsByTogglingTheEnablesExceptOnAn8250B) {
  for (pc::UartKind kind : {pc::UartKind::Uart16550A, pc::UartKind::Uart8250B}) {
    bool toggles = kind != pc::UartKind::Uart8250B;
    SCOPED_TRACE(toggles ? "16550A" : "8250B");
    CloseAllPorts();
    pc::ConfigureUart(1, 0x3F8, 4, kind);
    Open();
    InstallSpy(0x0C);
    caller.Write("x");
    Settle();
    caller.LimitAccept(0);  // queued at once: the transmit interrupts carry it
    for (char c : std::string("abc")) TransmitByte(port, uint8_t(c));
    caller.LimitAccept(1);  // one interrupt ends while the next byte waits to go
    Settle();
    caller.AcceptAll();
    Settle();
    EXPECT_EQ(Drain(), "x");
    EXPECT_EQ(caller.Take(), "abc");
    ASSERT_GE(Spy.Interrupts.size(), 3u);
    bool whileSending = false;  // a toggle with the transmit interrupt on was seen
    for (const auto& accesses : Spy.Interrupts) {
      std::string all;
      for (const std::string& a : accesses) all += a + " ";
      ASSERT_GE(accesses.size(), 3u) << all;
      std::vector<std::string> last(accesses.end() - 3, accesses.end());
      if (toggles) {
        const std::string value = last[0].substr(3);
        EXPECT_EQ(last, (std::vector<std::string>{"r1=" + value, "w1=00", "w1=" + value})) << all;
        whileSending = whileSending || value == "0F";
      } else {
        EXPECT_EQ(all.find("w1=00"), std::string::npos) << all;
      }
    }
    EXPECT_EQ(whileSending, toggles);
    pc::ConfigureUart(1, 0x3F8, 4, pc::UartKind::Uart16550A);
  }
}

}  // namespace
