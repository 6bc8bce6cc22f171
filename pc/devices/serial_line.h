// The wire side of a COM port: what the UART model (or a resident serial service) exchanges
// with the outside. The Linux host wires it to a tty, pty, socket or stdio; the simulated
// host to a scripted caller.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc {

// Modem status inputs, in the bit positions of the UART's modem status register.
constexpr uint8_t LineCts = 0x10;
constexpr uint8_t LineDsr = 0x20;
constexpr uint8_t LineRi = 0x40;
constexpr uint8_t LineDcd = 0x80;

// Errors a received byte may carry, in the bit positions of the line status register.
// LineOverrun on a byte means bytes before it were lost on the way (the UART reports overrun).
constexpr uint8_t LineOverrun = 0x02;
constexpr uint8_t LineParityError = 0x04;
constexpr uint8_t LineFramingError = 0x08;
constexpr uint8_t LineBreak = 0x10;

struct SerialLine {
  virtual ~SerialLine() = default;
  // Takes up to max bytes that have arrived from the far end; errors[i] holds the error bits
  // of bytes[i]. Returns how many were taken (0 when none is there now).
  virtual size_t Receive(uint8_t* bytes, uint8_t* errors, size_t max) = 0;
  // Offers bytes to the far end; returns how many it took (fewer when it cannot take more now:
  // the sender keeps the rest, nothing is lost).
  virtual size_t Send(const uint8_t* bytes, size_t n) = 0;
  // The line whose Send does what this one's does: itself, or the far line of a layer that
  // passes what is sent as it is. The UART sends there, a call less for every byte.
  virtual SerialLine* SendsTo() { return this; }
  // The modem status inputs (Line* bits).
  virtual uint8_t ModemInputs() = 0;
  // DTR and RTS as the UART's modem control register sets them.
  virtual void SetModemControl(bool dtr, bool rts) = 0;
  // Speed and format as the divisor latch and line control register set them.
  virtual void SetFormat(uint32_t bitsPerSecond, uint8_t lineControl) { (void)bitsPerSecond; (void)lineControl; }
  // A break on the line (the line control register's bit 6): the line held at space from
  // on until off. Lines that cannot send one ignore it.
  virtual void SetBreak(bool on) { (void)on; }
  // Speed and format the line has when the UART first meets it (what the BBS left on the
  // port); the UART's divisor latch and line control register start from them. Lines that do
  // not know leave the values (38400 bps, 8 data bits, no parity, 1 stop bit).
  virtual void InitialFormat(uint32_t& bitsPerSecond, uint8_t& lineControl) { (void)bitsPerSecond; (void)lineControl; }
};

}  // namespace pc
