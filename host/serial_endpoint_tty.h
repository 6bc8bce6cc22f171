// A tty as a COM port's far end: its termios settings in the UART's terms (speed, line control
// register), the raw mode the line needs, and the marks the kernel puts on bytes received with
// an error.
#pragma once
#include <termios.h>

#include <cstddef>
#include <cstdint>

namespace host {

// Line control register bits that describe the format on the wire.
constexpr uint8_t LcrWordLength = 0x03;  // 5..8 data bits
constexpr uint8_t LcrTwoStopBits = 0x04;
constexpr uint8_t LcrParityOn = 0x08;
constexpr uint8_t LcrEvenParity = 0x10;
constexpr uint8_t LcrStickParity = 0x20;
constexpr uint8_t LcrFormat = 0x3F;

// The termios speed closest to a rate in bits per second; 0 when the rate is 0.
speed_t NearestSpeed(uint32_t bitsPerSecond);
// Bits per second of a termios speed (0 for B0 or an unknown code).
uint32_t SpeedRate(speed_t speed);

// Puts a speed (0 keeps t's) and the format of the line control bits into t.
void ApplyFormat(termios& t, uint32_t bitsPerSecond, uint8_t lineControl);
// The speed and the line control bits that t describes.
void ReadFormat(const termios& t, uint32_t& bitsPerSecond, uint8_t& lineControl);

// What a COM port's line needs of a tty, with its speed and format left as they are: bytes
// passed as they come (no echo, no translation, no signals, no software flow control), reads
// that wait for one byte (so a hung-up tty reads as end of file), modem lines left to us
// (CLOCAL), and bytes with parity or framing errors and breaks marked instead of dropped.
void MakeRawLine(termios& t);

// Reads the marks of PARMRK: FFh FFh is a data byte FFh, FFh 00h 00h a break, FFh 00h X the
// byte X received with a parity error (framing error when parity is off). A mark split between
// two reads is completed by the next.
struct MarkDecoder {
  uint8_t Seen = 0;  // 1 after FFh, 2 after FFh 00h

  // Decodes n bytes of in into out and errors (pc::Line* bits); out may be in itself, as the
  // result is never longer than the input. Returns the number of bytes decoded.
  size_t Decode(const uint8_t* in, size_t n, bool parityOn, uint8_t* out, uint8_t* errors);
};

}  // namespace host
