/*
 * Checks the conversions between text and numbers, padding, letter case, digit lookup and range
 * tests against literal expectations, mostly from tables whose failure messages name the row. No
 * state passes between the tests. PutDecimal is the exception to the literals: it is compared with
 * PadLeft and IntToText, so it relies on their own checks here.
 */
#include <gtest/gtest.h>

#include <string>

#include "door/util/text.h"

using door::DeviceTypeName;
using door::DigitChar;
using door::DigitsToInt;
using door::HexDigitValue;
using door::InRange;
using door::IntToText;
using door::LowerText;
using door::MonthAbbreviation;
using door::PadLeft;
using door::ProperCase;
using door::PutDecimal;
using door::String255;
using door::TextToInt;
using door::UpperText;

namespace {

// Reading stops before a digit that would overflow: 2147483648 keeps its first nine digits,
// 214748364. Hex may fill all 32 bits, so $FFFFFFFF is -1. A sign or $ with no digits gives 0.
TEST(Text, TextToIntReadsTheNumberAtTheStart) {
  struct Case {
    std::string Text;
    int32_t Value;
  } cases[] = {
      {"123abc", 123},   {"12 ", 12},      {" 42", 42},        {"abc", 0},
      {"", 0},           {"-5", -5},       {"+7", 7},          {"-", 0},
      {"$1F", 31},       {"$ff!", 255},    {"$FFFFFFFF", -1},  {"$", 0},
      {"2147483647", 2147483647},          {"-2147483648", INT32_MIN},
      {"2147483648", 214748364},           {"99999999999", 999999999},
      {"258", 258},      {"0", 0},         {"1 2", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToInt(c.Text), c.Value) << '"' << c.Text << '"';
}

TEST(Text, IntToTextAndDigitsToInt) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(-5), "-5");
  EXPECT_EQ(IntToText(INT32_MIN), "-2147483648");
  // Gathers digits from anywhere in the text and skips the rest: 2, 1 and 0 make 210.
  EXPECT_EQ(DigitsToInt("version 2.10"), 210);
  EXPECT_EQ(DigitsToInt("no digits"), 0);
}

// PutDecimal writes what PadLeft(IntToText(n)) gives, without a counted string.
TEST(Text, PutDecimalMatchesPaddedText) {
  for (int32_t n : {0, 7, -7, 59, 60, 1234, 12345, -2000, INT32_MAX, INT32_MIN})
    for (char fill : {' ', '0'})
      for (int width : {0, 2, 4}) {
        char buffer[16];
        // PutDecimal returns the end of what it wrote, so the length comes from the pointers and
        // not from a terminator. The longest value, INT32_MIN, takes 11 of the 16 bytes.
        std::string_view put(buffer, size_t(PutDecimal(buffer, n, fill, width) - buffer));
        EXPECT_EQ(String255(put), PadLeft(IntToText(n), fill, uint8_t(width))) << n << " " << width;
      }
}

TEST(Text, PaddingAndCase) {
  EXPECT_EQ(PadLeft("7", '0', 2), "07");
  // Width is a minimum: longer text is not cut.
  EXPECT_EQ(PadLeft("123", '0', 2), "123");
  // A zero fill character turns padding off.
  EXPECT_EQ(PadLeft("7", '\0', 5), "7");
  EXPECT_EQ(PadLeft("", ' ', 3), "   ");
  // Just the first letter of the whole text is raised, not that of each word.
  EXPECT_EQ(ProperCase("JOHN SMITH"), "John smith");
  EXPECT_EQ(ProperCase("mARY"), "Mary");
  EXPECT_EQ(ProperCase(""), "");
  // The escape ends at z because z is no hex digit; a letter from a to f there would become part
  // of it.
  EXPECT_EQ(UpperText("abc\x84z"), "ABC\x84Z");  // only ASCII letters change
  EXPECT_EQ(LowerText("ABC\x8E"), "abc\x8E");
}

TEST(Text, DigitsAndRanges) {
  // A character that is no hex digit gives 0, the same as '0', so the result alone cannot reveal
  // bad input.
  for (auto [c, v] : {std::pair{'0', 0}, {'1', 1}, {'9', 9}, {'a', 10}, {'F', 15}, {'g', 0}, {' ', 0}})
    EXPECT_EQ(HexDigitValue(c), v) << c;
  // Values 0 to 35 map to 0-9 and A-Z; anything above falls back to '0'.
  for (auto [n, c] : {std::pair{0, '0'}, {1, '1'}, {9, '9'}, {10, 'A'}, {35, 'Z'}, {36, '0'}, {255, '0'}})
    EXPECT_EQ(DigitChar(uint8_t(n)), c) << n;
  EXPECT_TRUE(InRange(65535, 0, 65535));
  EXPECT_TRUE(InRange(5, 5, 5));
  // With the bounds reversed the range is empty, even for a number between them.
  EXPECT_FALSE(InRange(5, 6, 4));
  EXPECT_EQ(DeviceTypeName(1), "Uart");
  EXPECT_EQ(DeviceTypeName(4), "Digi14");
  EXPECT_EQ(DeviceTypeName(0), "None");
  // Indexed by month number, from 1.
  EXPECT_EQ(MonthAbbreviation[1], "Jan");
  EXPECT_EQ(MonthAbbreviation[12], "Dec");
}

}  // namespace
