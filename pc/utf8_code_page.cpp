#include "pc/utf8_code_page.h"

namespace pc {

namespace {
// Code page 437's bytes 80h-FFh by character, sorted, for the way in.
struct HighByte {
  char32_t Code;
  uint8_t Byte;
};

struct HighBytes {
  HighByte Entries[128];
  constexpr HighBytes() : Entries{} {
    for (int i = 0; i < 128; ++i) Entries[i] = {Cp437ToUnicode[0x80 + i], uint8_t(0x80 + i)};
    for (int i = 1; i < 128; ++i)  // insertion sort: compile time only
      for (int j = i; j > 0 && Entries[j - 1].Code > Entries[j].Code; --j) {
        HighByte t = Entries[j];
        Entries[j] = Entries[j - 1];
        Entries[j - 1] = t;
      }
  }
};
constexpr HighBytes Table;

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
    int k = Cp437ToUtf8(c, u);
    for (int j = 0; j < k; ++j) *p++ = uint8_t(u[j]);
  }
  return size_t(p - out);
}

int Cp437HighByte(char32_t u) {
  int lo = 0, hi = 127;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (Table.Entries[mid].Code == u) return Table.Entries[mid].Byte;
    if (Table.Entries[mid].Code < u) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

int Utf8Decoder::Release(uint8_t* out, uint8_t* outErrors) {
  int n = count_;
  for (int i = 0; i < n; ++i) {
    out[i] = held_[i];
    outErrors[i] = 0;
  }
  count_ = 0;
  return n;
}

int Utf8Decoder::Put(uint8_t b, uint8_t errors, int64_t now, uint8_t* out, uint8_t* outErrors) {
  int n = 0;
  if (count_ > 0) {
    bool fits = errors == 0 && (count_ == 1 ? SecondFits(held_[0], b) : (b & 0xC0) == 0x80);
    if (fits) {
      held_[count_++] = b;
      code_ = code_ << 6 | (b & 0x3F);
      since_ = now;
      if (count_ < need_) return 0;
      count_ = 0;
      int c = code_ < 0x10000 ? Cp437HighByte(code_) : -1;
      if (c < 0) return 0;  // a character the door cannot take: nothing
      out[0] = uint8_t(c);
      outErrors[0] = 0;
      return 1;
    }
    n = Release(out, outErrors);  // broken off: what came so far passes as it is
  }
  if (errors == 0 && b >= 0xC2 && b <= 0xF4) {
    held_[0] = b;
    count_ = 1;
    need_ = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    code_ = b & (b < 0xE0 ? 0x1F : b < 0xF0 ? 0x0F : 0x07);
    since_ = now;
    return n;
  }
  out[n] = b;
  outErrors[n] = errors;
  return n + 1;
}

int Utf8Decoder::Expire(int64_t now, uint8_t* out, uint8_t* outErrors) {
  if (count_ == 0 || (now - since_ < HoldMicros && now >= since_)) return 0;
  return Release(out, outErrors);
}

}  // namespace pc
