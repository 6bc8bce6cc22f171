// Code page 437 to UTF-8 and back, for a caller whose terminal takes UTF-8. Pure code: bytes
// in, bytes out, the time given by the caller.
//
// Out: 00h-7Fh pass unchanged (control codes and ANSI sequences stay what they are); 80h-FFh
// become their glyphs (pc/bios/cp437.h) in UTF-8, two or three bytes each, never FFh.
// In: a UTF-8 sequence whose character code page 437 has at 80h-FFh becomes that byte; any
// other character becomes nothing: one code page 437 lacks, and also the glyphs of 01h-1Fh and
// 7Fh, whose bytes would reach the door as control codes. A byte that cannot be part of valid
// UTF-8 (a wrongly set up code page 437 client), a byte with line errors, and a sequence left
// unfinished for HoldMicros pass as they are. A sequence split across reads is put together.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/bios/cp437.h"

namespace lines {

// How long a line holds the start of a sequence for the rest of it (a terminal sends each key's
// bytes together; a slow serial line spaces them by a few milliseconds).
constexpr int64_t HoldMicros = 100000;
// The moment of a release when nothing is held.
constexpr int64_t NothingHeld = INT64_MAX;

// The UTF-8 bytes of a code page 437 byte on the way out (1 to 3).
inline int Utf8Length(uint8_t c) {
  if (c < 0x80) return 1;
  return pc::Cp437ToUnicode[c] < 0x800 ? 2 : 3;
}

// Writes the UTF-8 of n code page 437 bytes to out (room for 3 * n); returns the count.
size_t EncodeUtf8(const uint8_t* in, size_t n, uint8_t* out);

// Bytes held back until what they begin is whole. When it breaks off, or once HoldMicros have
// passed since the last of them came (or the clock went back), they pass as they came.
template <int N>
struct HeldBytes {
  uint8_t Bytes[N] = {};
  int Count = 0;
  int64_t Since = 0;

  void Hold(uint8_t b, int64_t now) {
    Bytes[Count++] = b;
    Since = now;
  }
  // Writes the held bytes to out, without line errors (a byte with errors is never held), and
  // returns how many.
  int Release(uint8_t* out, uint8_t* outErrors) {
    int n = Count;
    for (int i = 0; i < n; ++i) {
      out[i] = Bytes[i];
      outErrors[i] = 0;
    }
    Count = 0;
    return n;
  }
  int Expire(int64_t now, uint8_t* out, uint8_t* outErrors) {
    if (Count == 0 || (now - Since < HoldMicros && now >= Since)) return 0;
    return Release(out, outErrors);
  }
  // When Expire lets the held bytes pass if nothing comes before.
  int64_t ReleaseAt() const { return Count == 0 ? NothingHeld : Since + HoldMicros; }
};

class Utf8Decoder {
 public:
  // Most bytes one Put or Expire gives: a held sequence of three and the byte that broke it.
  static constexpr int MaxOut = 4;

  // Takes one byte with its line error bits (pc::Line* bits); writes what is ready to out and
  // outErrors (room for MaxOut) and returns the count.
  int Put(uint8_t b, uint8_t errors, int64_t now, uint8_t* out, uint8_t* outErrors);
  // A sequence held since HoldMicros or longer (or from a clock that went back) passes as it is.
  int Expire(int64_t now, uint8_t* out, uint8_t* outErrors) { return held_.Expire(now, out, outErrors); }
  // When Expire lets a held sequence pass if nothing comes before (NothingHeld: none is held).
  int64_t ReleaseAt() const { return held_.ReleaseAt(); }

 private:
  HeldBytes<4> held_;
  int need_ = 0;  // bytes of the whole sequence
  char32_t code_ = 0;
};

}  // namespace lines
