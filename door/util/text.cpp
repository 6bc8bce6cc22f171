/*
 * Converts between text and numbers and changes case and padding, returning new strings.
 * ReadNumber is the strict parser and reports where it failed; TextToInt uses that position to cut
 * the text and parse the good part again, and DigitsToInt filters the text before handing it on.
 * HexValue serves both the parser and HexDigitValue.
 */
#include "door/util/text.h"

#include <string>

namespace door {

const pc::CountedString<3> MonthAbbreviation[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = UpperChar(c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// On failure value is left untouched, and the result is i + 1 so that a fault at the first
// character differs from 0, success. A text that ends too early reports one past its end.
size_t ReadNumber(std::string_view t, int32_t& value) {
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  uint64_t v = 0;
  if (i < t.size() && t[i] == '$') {
    ++i;
    if (i == t.size()) return i + 1;
    for (; i < t.size(); ++i) {
      int h = HexValue(t[i]);
      // Tested before the shift, so v never exceeds 32 bits: "$FFFFFFFF" is accepted as -1, while
      // a ninth significant digit is refused.
      if (h < 0 || v > 0x0FFFFFFF) return i + 1;
      v = v << 4 | uint64_t(h);
    }
    // Hexadecimal digits give the 32-bit pattern.
    uint32_t bits = negative ? uint32_t(0) - uint32_t(v) : uint32_t(v);
    value = static_cast<int32_t>(bits);
    return 0;
  }
  if (i == t.size()) return i + 1;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return i + 1;
    v = v * 10 + uint64_t(t[i] - '0');
    // The negative side reaches one further, so "-2147483648" is read but "2147483648" fails at
    // its last digit, position 10.
    if (v > (negative ? 2147483648ull : 2147483647ull)) return i + 1;
  }
  value = negative ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
  return 0;
}

char* PutDecimal(char* p, int32_t n, char fill, int width) {
  char digits[11];
  int k = 0;
  // Negated as unsigned because the lowest int32_t has no positive counterpart. Its ten digits and
  // the sign just fill the buffer of 11.
  uint32_t u = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
  do {
    digits[k++] = char('0' + u % 10);
    u /= 10;
  } while (u);
  if (n < 0) digits[k++] = '-';
  // The sign counts towards the width and follows the fill: -5 with fill '0' and width 4 gives
  // "00-5".
  for (int i = k; i < width; ++i) *p++ = fill;
  while (k) *p++ = digits[--k];
  return p;
}

String255 IntToText(int32_t n) { return String255(std::to_string(n)); }

int32_t TextToInt(std::string_view text) {
  int32_t value = 0;
  size_t failedAt = ReadNumber(text, value);
  if (failedAt == 0) return value;
  // "12abc" fails at 3 and is cut to "12". A number too large is cut the same way, so "2147483648"
  // gives 214748364. A lone sign fails again and gives 0.
  std::string_view cut = text.substr(0, failedAt - 1);
  if (cut.empty()) return 0;
  value = 0;
  return ReadNumber(cut, value) == 0 ? value : 0;
}

int32_t DigitsToInt(std::string_view text) {
  String255 digits;
  // Signs, "$" and separators are dropped too: "-1,234" gives 1234.
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return TextToInt(digits);
}

String255 PadLeft(std::string_view text, char fill, uint8_t width) {
  String255 r(text);
  // A fill of character 0 means no padding, and a text already wide enough comes back uncut.
  if (fill == 0 || r.Length() >= width) return r;
  std::string padded(width - r.Length(), fill);
  padded += r.View();
  return String255(padded);
}

String255 UpperText(std::string_view text) {
  String255 r(text);
  // Counted strings are indexed from 1. The int counter can pass a length of 255, which a byte
  // could not.
  for (int i = 1; i <= r.Length(); ++i) r[i] = UpperChar(r[i]);
  return r;
}

char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

String255 LowerText(std::string_view text) {
  String255 r(text);
  for (int i = 1; i <= r.Length(); ++i) r[i] = LowerChar(r[i]);
  return r;
}

String255 ProperCase(std::string_view text) {
  String255 r = LowerText(text);
  if (!r.Empty()) r[1] = UpperChar(r[1]);
  return r;
}

uint8_t HexDigitValue(char c) {
  int h = HexValue(c);
  return h < 0 ? 0 : uint8_t(h);
}

char DigitChar(uint8_t n) {
  if (n >= 1 && n <= 9) return char('0' + n);
  if (n >= 10 && n <= 35) return char('A' + n - 10);
  return '0';
}

bool InRange(uint16_t value, uint16_t low, uint16_t high) { return low <= value && value <= high; }

String255 DeviceTypeName(uint8_t deviceType) {
  switch (deviceType) {
    case 1: return "Uart";
    case 2: return "Fossil";
    case 3: return "Int14";
    case 4: return "Digi14";
    default: return "None";
  }
}

}  // namespace door
