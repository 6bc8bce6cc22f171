#include "lines/utf8_code_page.h"

namespace lines {

namespace {
// The range the second byte of a sequence must lie in after its lead byte (no overlong forms,
// no surrogates, nothing above U+10FFFF).
bool SecondFits(uint8_t lead, uint8_t b) {
  switch (lead) {
    case 0xE0: return b >= 0xA0 && b <= 0xBF;
    case 0xED: return b >= 0x80 && b <= 0x9F;
    case 0xF0: return b >= 0x90 && b <= 0xBF;
    case 0xF4: return b >= 0x80 && b <= 0x8F;
    default: return b >= 0x80 && b <= 0xBF;
  }
}
}  // namespace

size_t EncodeUtf8(const uint8_t* in, size_t n, uint8_t* out) {
  uint8_t* p = out;
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = in[i];
    if (c < 0x80) {
      *p++ = c;
      continue;
    }
    char u[4];
    int k = pc::Cp437ToUtf8(c, u);
    for (int j = 0; j < k; ++j) *p++ = uint8_t(u[j]);
  }
  return size_t(p - out);
}

int Utf8Decoder::Put(uint8_t b, uint8_t errors, int64_t now, uint8_t* out, uint8_t* outErrors) {
  int n = 0;
  if (held_.Count > 0) {
    bool fits = errors == 0 && (held_.Count == 1 ? SecondFits(held_.Bytes[0], b) : (b & 0xC0) == 0x80);
    if (fits) {
      held_.Hold(b, now);
      code_ = code_ << 6 | (b & 0x3F);
      if (held_.Count < need_) return 0;
      held_.Count = 0;
      // Only 80h-FFh come in: the glyphs of 01h-1Fh and 7Fh would reach the door as control
      // codes, and a character code page 437 lacks is nothing.
      int c = pc::UnicodeToCp437(code_);
      if (c < 0x80) return 0;
      out[0] = uint8_t(c);
      outErrors[0] = 0;
      return 1;
    }
    n = held_.Release(out, outErrors);  // broken off: what came so far passes as it is
  }
  if (errors == 0 && b >= 0xC2 && b <= 0xF4) {
    held_.Hold(b, now);
    need_ = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    code_ = b & (b < 0xE0 ? 0x1F : b < 0xF0 ? 0x0F : 0x07);
    return n;
  }
  out[n] = b;
  outErrors[n] = errors;
  return n + 1;
}

}  // namespace lines
