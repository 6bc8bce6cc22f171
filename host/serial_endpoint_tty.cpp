/*
 * Translates between a tty's termios settings and the UART's speed and line control bits, and
 * sorts data from error marks in received bytes. ApplyFormat and ReadFormat are the two directions
 * of one mapping. MakeRawLine turns on the marking that MarkDecoder undoes, so the decoder fits
 * only input read under those settings.
 */
#include "host/serial_endpoint_tty.h"

#include <iterator>

#include "pc/devices/serial_line.h"

namespace host {

namespace {
struct SpeedCode {
  uint32_t Rate;
  speed_t Code;
};
const SpeedCode Speeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};
}  // namespace

speed_t NearestSpeed(uint32_t bitsPerSecond) {
  if (bitsPerSecond == 0) return B0;
  const SpeedCode* best = &Speeds[0];
  for (const auto& s : Speeds) {
    // Rates such as 115200 / 7 fall between two codes: take the closer one.
    uint32_t d = s.Rate > bitsPerSecond ? s.Rate - bitsPerSecond : bitsPerSecond - s.Rate;
    // Larger minus smaller, as the type is unsigned. 115200 / 7 is 16457: 2743 from 19200 and 6857
    // from 9600, so B19200 wins. On a tie the slower rate, earlier in the table, stays.
    uint32_t bd = best->Rate > bitsPerSecond ? best->Rate - bitsPerSecond : bitsPerSecond - best->Rate;
    if (d < bd) best = &s;
  }
  return best->Code;
}

uint32_t SpeedRate(speed_t speed) {
  for (const auto& s : Speeds)
    if (s.Code == speed) return s.Rate;
  return 0;
}

void ApplyFormat(termios& t, uint32_t bitsPerSecond, uint8_t lineControl) {
  // B0 on a tty means hang up, so a rate of 0 leaves the speed alone.
  if (bitsPerSecond != 0) {
    speed_t s = NearestSpeed(bitsPerSecond);
    cfsetispeed(&t, s);
    cfsetospeed(&t, s);
  }
  static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  // Cleared first, so nothing of the old format survives: 1Bh gives CS8, one stop bit and even
  // parity.
  t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
  t.c_cflag |= sizes[lineControl & LcrWordLength];
  if (lineControl & LcrTwoStopBits) t.c_cflag |= CSTOPB;
  if (lineControl & LcrParityOn) {
    t.c_cflag |= PARENB;
    // Odd parity, and with stick parity a parity bit always 1 (mark), when "even" is clear.
    if (!(lineControl & LcrEvenParity)) t.c_cflag |= PARODD;
    if (lineControl & LcrStickParity) t.c_cflag |= CMSPAR;
  }
}

void ReadFormat(const termios& t, uint32_t& bitsPerSecond, uint8_t& lineControl) {
  bitsPerSecond = SpeedRate(cfgetospeed(&t));
  uint8_t lcr = 0;
  switch (t.c_cflag & CSIZE) {
    case CS5: lcr = 0; break;
    case CS6: lcr = 1; break;
    case CS7: lcr = 2; break;
    default: lcr = 3; break;
  }
  if (t.c_cflag & CSTOPB) lcr |= LcrTwoStopBits;
  if (t.c_cflag & PARENB) {
    lcr |= LcrParityOn;
    if (!(t.c_cflag & PARODD)) lcr |= LcrEvenParity;
    if (t.c_cflag & CMSPAR) lcr |= LcrStickParity;
  }
  lineControl = lcr;
}

void MakeRawLine(termios& t) {
  t.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY |
                 IMAXBEL | IUCLC);
  // With IGNPAR, IGNBRK and BRKINT clear, these two make the kernel write marks; with ISTRIP
  // clear, a data byte FFh arrives doubled.
  t.c_iflag |= INPCK | PARMRK;
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
  t.c_cflag |= CREAD | CLOCAL;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

size_t MarkDecoder::Decode(const uint8_t* in, size_t n, bool parityOn, uint8_t* out, uint8_t* errors) {
  size_t k = 0;
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = in[i];
    switch (Seen) {
      case 0:
        if (b == 0xFF) {
          Seen = 1;
        } else {
          out[k] = b;
          errors[k++] = 0;
        }
        break;
      case 1:
        if (b == 0) {
          Seen = 2;
        } else {
          // FFh FFh; anything else after FFh is not a mark the kernel writes: keep it as data.
          out[k] = b;
          errors[k++] = 0;
          Seen = 0;
        }
        break;
      default:
        out[k] = b;
        // The third byte of a mark. With parity on, FFh 00h 41h gives 41h with LineParityError; a
        // 00h here is taken as a break.
        errors[k++] = b == 0 ? pc::LineBreak : parityOn ? pc::LineParityError : pc::LineFramingError;
        Seen = 0;
        break;
    }
  }
  return k;
}

}  // namespace host
