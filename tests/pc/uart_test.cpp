// The UART model, driven by scripts of register accesses and line events:
//   wR=HH      write HH to register R (offset from the base)
//   rR=HH      read register R and expect HH;  rR&MM=HH  only the bits of MM
//   c:TEXT     the caller sends TEXT;  cp: cf: cb: co:  the same with parity error, framing
//              error, break or overrun on each byte
//   p          the device pump runs (bytes move between line and UART)
//   irq=0/1    the UART's interrupt output
//   got:TEXT   the caller has received exactly TEXT (then starts afresh);  got:  nothing
//   hold / free  the caller takes nothing / everything the PC sends
//   dcd0 dcd1 cts0 cts1 dsr0 dsr1 ri0 ri1   modem inputs;  dtr=0/1 rts=0/1  as the caller sees them
//   bps=N lcr=HH   the format the caller was told
//   breaks=N break=0/1   breaks the caller has seen start; whether one is held now
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "pc/cpu/io.h"
#include "pc/cpu/memory.h"
#include "pc/cpu/pic.h"
#include "pc/devices/uart.h"
#include "pc/machine/host.h"
#include "sim/caller.h"
#include "sim/machine.h"

namespace {

using pc::UartKind;

// One script and the chip it runs on. The name goes into the trace of a failed check.
struct Case {
  const char* name;
  UartKind kind;
  // Tokens are split at white space, so a TEXT cannot contain a blank. State carries over from
  // token to token: many registers change by being read, so the order of the reads is part of the
  // test.
  const char* script;
};

// Builds a new machine and caller for the script, wires them to the first port at 3F8h with IRQ 4,
// then carries out the tokens one after another. Checks do not stop the script, so one wrong step
// can make later ones fail as well; the first failure reported is the one to look at.
void RunScript(const Case& c) {
  SCOPED_TRACE(c.name);
  sim::Machine machine;
  sim::Caller caller;
  machine.Wire(1, &caller);
  pc::ConfigureUart(1, 0x3F8, 4, c.kind);
  pc::UartAt(1);  // bound from the start, as after the first touch of a register
  std::istringstream in(c.script);
  std::string t;
  int step = 0;
  while (in >> t) {
    ++step;
    SCOPED_TRACE("step " + std::to_string(step) + ": " + t);
    auto hex = [](const std::string& s) { return unsigned(std::stoul(s, nullptr, 16)); };
    // Gives what follows the first occurrence of the character: for "r5&60=60" and '=' that is
    // "60".
    auto after = [&](char ch) { return t.substr(t.find(ch) + 1); };
    // The register is a single digit, so "w3=80" writes 80h to 3F8h + 3 = 3FBh.
    if (t[0] == 'w' && t[2] == '=') {
      pc::PortOut(uint16_t(0x3F8 + (t[1] - '0')), uint8_t(hex(after('='))));
    } else if (t[0] == 'r' && (t[2] == '=' || t[2] == '&')) {
      // A mask is exactly two hex digits, taken from the fourth character on.
      unsigned mask = t[2] == '&' ? hex(t.substr(3, 2)) : 0xFF;
      unsigned v = pc::PortIn(uint16_t(0x3F8 + (t[1] - '0')));
      // The expected value is not masked, so a script must leave the bits outside the mask clear
      // in it.
      EXPECT_EQ(v & mask, hex(after('=')));
    } else if (t.rfind("c:", 0) == 0) {
      caller.Write(t.substr(2));
    } else if (t.size() > 3 && t[0] == 'c' && t[2] == ':') {
      // Any letter other than p, f and b in this place means an overrun, not only 'o'.
      uint8_t e = t[1] == 'p' ? pc::LineParityError : t[1] == 'f' ? pc::LineFramingError
                : t[1] == 'b' ? pc::LineBreak : pc::LineOverrun;
      caller.Write(t.substr(3), e);
    } else if (t == "p") {
      pc::PumpDevices();
    } else if (t.rfind("irq=", 0) == 0) {
      // Looks at the output directly instead of reading register 2, since that read can itself
      // clear a waiting interrupt.
      EXPECT_EQ(pc::UartAt(1).IrqOut, t[4] == '1');
    } else if (t.rfind("got:", 0) == 0) {
      EXPECT_EQ(caller.Take(), t.substr(4));
    } else if (t == "hold") {
      caller.LimitAccept(0);
    } else if (t == "free") {
      caller.AcceptAll();
    } else if (t.rfind("dcd", 0) == 0) {
      caller.SetCarrier(t[3] == '1');
    } else if (t.rfind("cts", 0) == 0) {
      caller.SetCts(t[3] == '1');
    } else if (t.rfind("dsr", 0) == 0) {
      caller.SetDsr(t[3] == '1');
    } else if (t.rfind("ri", 0) == 0) {
      caller.SetRing(t[2] == '1');
    } else if (t.rfind("dtr=", 0) == 0) {
      EXPECT_EQ(caller.Dtr(), t[4] == '1');
    } else if (t.rfind("rts=", 0) == 0) {
      EXPECT_EQ(caller.Rts(), t[4] == '1');
    } else if (t.rfind("bps=", 0) == 0) {
      // The speed is written in decimal, unlike register values and lcr, which are hexadecimal.
      EXPECT_EQ(caller.Speed(), std::stoul(t.substr(4)));
    } else if (t.rfind("lcr=", 0) == 0) {
      EXPECT_EQ(caller.LineControl(), hex(t.substr(4)));
    } else if (t.rfind("breaks=", 0) == 0) {
      EXPECT_EQ(caller.Breaks(), std::stoi(t.substr(7)));
    } else if (t.rfind("break=", 0) == 0) {
      EXPECT_EQ(caller.BreakOn(), t[6] == '1');
    } else {
      // An unknown token fails the test, so a misspelt check cannot pass unnoticed.
      ADD_FAILURE() << "bad script token " << t;
    }
  }
}

// Register 0 is data, 1 interrupt enable, 2 interrupt identification or FIFO control, 3 line
// control, 4 modem control, 5 line status, 6 modem status and 7 scratch. With bit 7 of register 3
// set, 0 and 1 hold the divisor of 115200 instead: 30h is 48, giving 2400 bps, and a divisor of 0
// gives 115200 here. Register 2 reads 06 for line status, 04 for data, 0C for data waiting below
// the trigger, 02 for transmitter empty, 00 for modem status and 01 for none; a working 16550A
// FIFO adds C0h, so CC is 0C with the FIFO on.
const Case Cases[] = {
    {"starts as the line is set, DTR RTS OUT2 raised", UartKind::Uart16550A,
     "r3=03 r4=0B r1=00 r2=01 w3=83 r0=03 r1=00 w3=03 dtr=1 rts=1"},
    {"divisor latch sets the line's speed once the latch bit is cleared", UartKind::Uart16550A,
     "w3=80 w0=30 w1=00 bps=38400 w3=1B bps=2400 lcr=1B w3=80 r0=30 r1=00 w0=00 w3=03 bps=115200"},
    {"LCR bit 6 holds a break on the line until cleared, latch bit or not; the format stays",
     UartKind::Uart16550A,
     "w3=1B lcr=1B breaks=0 w3=5B break=1 breaks=1 lcr=1B w3=DB break=1 r3=DB w3=1B break=0 breaks=1 "
     "w3=C3 break=1 breaks=2 w3=43 w3=03 break=0 breaks=2 lcr=03"},
    {"registers have their unused bits clear", UartKind::Uart16450,
     "w1=FF r1=0F w1=00 r2=01 w4=FF r4=1F w4=0B"},
    {"scratch register", UartKind::Uart16450, "w7=F0 r7=F0 w7=5A r7=5A"},
    {"8250B has no scratch register", UartKind::Uart8250B, "w7=F0 r7=FF"},
    {"16450 ignores the FIFO control", UartKind::Uart16450, "w2=C1 r2=01 c:AB p r5=61 r0=41 p r0=42 r5=60"},
    {"16550 reports its FIFO as 10", UartKind::Uart16550, "w2=01 r2=81 w2=00 r2=01"},
    {"16550A reports its FIFO as 11", UartKind::Uart16550A, "w2=C1 r2=C1 w2=00 r2=01"},
    {"received data without FIFO: one byte held, the rest waits on the line", UartKind::Uart16550A,
     "w1=01 c:XYZ p r2=04 r5=61 p r0=58 r2=01 r5=60 p r0=59 p r0=5A p r5=60 r2=01"},
    {"FIFO trigger 14: data below the trigger waits until the line is quiet", UartKind::Uart16550A,
     "w2=C1 w1=01 c:ABCDEFGHIJKLMNOPQRST p r2=C4 r0=41 r0=42 r0=43 r2=C1 "
     "p r2=C4 r0=44 r0=45 r0=46 r0=47 r0=48 r0=49 r0=4A r0=4B r0=4C r0=4D r0=4E r0=4F r0=50 r0=51 "
     "r0=52 r0=53 r2=C1 p r2=CC r0=54 r2=C1 r5=60"},
    {"FIFO trigger 4", UartKind::Uart16550A,
     "w2=41 w1=01 c:ABCDEFGHIJKLMNOPQ p r2=C4 w2=43 r5=60 p r5=61 r2=CC"},
    {"turning the FIFO off empties it", UartKind::Uart16550A, "w2=01 c:ABC p r5=61 w2=00 r5=60 r2=01"},
    {"interrupt priority: line status, received data, transmitter empty, modem status",
     UartKind::Uart16450,
     "cp:A p dcd0 p w1=0F r2=06 r5=65 r2=04 r0=41 r2=02 r2=00 r6=38 r6=30 r2=01"},
    {"transmitter empty is raised by enabling it, cleared by reading IIR and by writing THR",
     UartKind::Uart16450,
     "w1=02 r2=02 r2=01 w1=00 w1=02 r2=02 w0=41 got:A r2=02 r2=01"},
    {"transmitter empty is raised only by turning its enable on while the holding register is empty",
     UartKind::Uart16450,
     "w1=02 r2=02 r2=01 w1=02 r2=01 w1=0F r2=01 w1=0D w1=0F r2=02 r2=01 "
     "hold w1=00 w0=41 w1=02 r2=01 free p r2=02 got:A "
     "w1=00 w3=83 w1=02 w1=00 w3=03 r1=00 r2=01 w1=02 r2=02"},
    {"OUT2 gates the interrupt line", UartKind::Uart16450,
     "w1=01 c:A p irq=1 w4=03 irq=0 r2=04 w4=0B irq=1 r0=41 irq=0"},
    {"backpressure: THRE stays clear while the line takes nothing", UartKind::Uart16450,
     "hold w1=02 r2=02 w0=41 r5=00 r2=01 p r5=00 got: free r5=60 got:A r2=02"},
    {"a full holding register is overwritten", UartKind::Uart16450, "hold w0=41 w0=42 free p got:B"},
    {"transmit FIFO holds sixteen", UartKind::Uart16550A,
     "w2=01 hold w0=41 w0=42 w0=43 r5=00 free p got:ABC r5=60"},
    {"line errors: shown with the byte at the top, cleared by reading LSR", UartKind::Uart16450,
     "cf:A p r5=69 r5=61 r0=41 cb:B p r5=71 r0=42 co:C p r5=63 r0=43 r5=60"},
    {"FIFO: an error shows when its byte reaches the top; bit 7 while one is inside",
     UartKind::Uart16550A,
     "w2=01 c:A cp:B c:C p r5=E1 r0=41 r5=E5 r5=E1 r0=42 r5=61 r0=43 r5=60"},
    {"modem status change bits are cleared by reading MSR", UartKind::Uart16450,
     "r6=B0 cts0 p r6=A1 r6=A0 dsr0 dcd0 p r6=0A cts1 dsr1 dcd1 p r6=BB r6=B0"},
    {"ring: the change bit only when it ends", UartKind::Uart16450, "ri1 p r6=F0 ri0 p r6=B4 r6=B0"},
    {"modem status interrupt", UartKind::Uart16450, "w1=08 r2=01 dcd0 p r2=00 irq=1 r6=38 r2=01 irq=0"},
    {"DTR and RTS reach the line", UartKind::Uart16450, "w4=08 dtr=0 rts=0 w4=0A dtr=0 rts=1 w4=0B dtr=1"},
    {"overrun flag on an arriving byte", UartKind::Uart16550A, "co:A p r5=63 r5=61 r0=41"},
};

// Every script gets its own machine, so no register, fault or waiting byte passes from one to the
// next.
TEST(Uart, Scripts) {
  for (const Case& c : Cases) RunScript(c);
}

TEST(Uart, NoLineMeansNoUart) {
  sim::Machine machine;
  for (uint16_t reg = 0; reg < 8; ++reg) EXPECT_EQ(pc::PortIn(uint16_t(0x2F8 + reg)), 0xFF);
  // The scratch register would normally give back what was written; with nothing on the second
  // port it still reads FFh.
  pc::PortOut(0x2FF, 0x12);
  EXPECT_EQ(pc::PortIn(0x2FF), 0xFF);
}

TEST(Uart, ConfigurationMovesTheUart) {
  sim::Machine machine;
  sim::Caller caller;
  machine.Wire(3, &caller);
  // Line control of the third port at its usual base, 3E8h + 3. The value 03 is eight data bits,
  // no parity and one stop bit, and shows that a UART answers there.
  EXPECT_EQ(pc::PortIn(0x3EB), 0x03);
  pc::ConfigureUart(3, 0x3220, 3, UartKind::Uart16450);
  EXPECT_EQ(pc::PortIn(0x3EB), 0xFF);
  EXPECT_EQ(pc::PortIn(0x3223), 0x03);
  // The BIOS keeps a table of two-byte port bases at 40h:0, so the third port's entry is at (3 -
  // 1) * 2 = 4.
  EXPECT_EQ(pc::PeekW(0x40, 4), 0x3220);  // listed in the BIOS data area
  // A base of 0 takes the UART away: its last address goes dead and its table entry is cleared.
  pc::ConfigureUart(3, 0, 0, UartKind::Uart16450);
  EXPECT_EQ(pc::PortIn(0x3223), 0xFF);
  EXPECT_EQ(pc::PeekW(0x40, 4), 0);
}

TEST(Uart, DrivesItsIrqOnTheController) {
  sim::Machine machine;
  sim::Caller caller;
  machine.Wire(2, &caller);
  // Enables the received data interrupt in register 1, the only cause this test uses.
  pc::PortOut(0x2F9, 0x01);
  caller.Write("A");
  // The byte waits on the line until the pump carries it into the UART, which then raises its
  // interrupt.
  pc::PumpDevices();
  EXPECT_EQ(pc::Pics[0].Irr & 0x08, 0x08);  // IRQ 3
  // Taking the byte removes the cause, so the UART drops its line and the controller forgets the
  // request.
  pc::PortIn(0x2F8);
  EXPECT_EQ(pc::Pics[0].Irr & 0x08, 0);     // withdrawn before it was taken
}

TEST(Uart, InitialFormatComesFromTheLine) {
  sim::Machine machine;
  sim::Caller caller;
  // Set before the UART is first touched, so it starts with the caller's format: 1Ah is seven data
  // bits, even parity and one stop bit.
  caller.SetInitialFormat(2400, 0x1A);
  machine.Wire(1, &caller);
  // This is 1Ah with bit 7 added, which opens the divisor latch and leaves the format bits alone.
  pc::PortOut(0x3FB, 0x9A);
  // 115200 / 2400 = 48, which fits in the low byte, so the high byte below is 0.
  EXPECT_EQ(pc::PortIn(0x3F8), 48);
  EXPECT_EQ(pc::PortIn(0x3F9), 0);
  // Closing the latch applies the divisor again. As it was only read, the speed must come out the
  // same.
  pc::PortOut(0x3FB, 0x1A);
  EXPECT_EQ(caller.Speed(), 2400u);
}

}  // namespace
