// Text helpers on counted strings: number conversions, padding, case, hex digits.
// Characters are 8-bit; case conversion touches only the ASCII letters.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/runtime/counted_string.h"

namespace door {

using String255 = pc::CountedString<255>;

String255 IntToText(int32_t n);
// Writes n in decimal at p, padded on the left with fill to width characters (never cut), for
// texts built on every character sent; returns the end. p needs room for max(width, 11).
char* PutDecimal(char* p, int32_t n, char fill = ' ', int width = 0);
// Reads a whole text as a number: leading blanks, an optional sign, then decimal digits or
// "$" and hexadecimal digits, within 32 bits. Returns 0 when it all fits (value is set), else
// the 1-based position of the first character that does not.
size_t ReadNumber(std::string_view text, int32_t& value);
// The number at the start of a text: leading blanks, an optional sign, decimal digits or "$"
// and hexadecimal digits; what follows is ignored. 0 when there is no number.
int32_t TextToInt(std::string_view text);
int32_t DigitsToInt(std::string_view text);  // TextToInt of the text's digits alone
String255 PadLeft(std::string_view text, char fill, uint8_t width);
String255 UpperText(std::string_view text);
// Inline, as the control-code parser takes every character of the output through it.
inline char UpperChar(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
char LowerChar(char c);
String255 LowerText(std::string_view text);
String255 ProperCase(std::string_view text);  // first character upper, the rest lower
uint8_t HexDigitValue(char c);                // "0" and non-digits give 0
char DigitChar(uint8_t n);                    // 1-9, then A-Z for 10-35, else "0"
bool InRange(uint16_t value, uint16_t low, uint16_t high);
String255 DeviceTypeName(uint8_t deviceType);

// "Jan" .. "Dec" at 1 .. 12.
extern const pc::CountedString<3> MonthAbbreviation[13];

}  // namespace door
