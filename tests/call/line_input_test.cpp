// Line and number input in a local call: the field, its default, editing, the range check of
// numbers, and typed bytes echoed as plain characters.
#include <gtest/gtest.h>

#include <string>

#include "door/call/line_input.h"
#include "door/call/port_open.h"
#include "door/io/control_codes.h"
#include "door/io/key_input.h"
#include "door/io/routing.h"
#include "door/state/door_state.h"
#include "sim/screen.h"
#include "tests/support/in_door.h"

using door::ConvertNumber;
using door::Door;
using door::GetKey;
using door::LineInput;
using door::MoveCursor;
using door::NumberInput;
using door::OpenPort;
using door::WriteText;

namespace {

// What the body was given and what it got; done once the input has returned.
bool done;
int32_t defaultValue, lowest, highest, result;
uint8_t column, row;
pc::CountedString<255> text;
uint8_t maxLength;
bool field;

void OpenAt(int x, int y) {
  Door.PortNumber = 0;
  Door.ShowBanner = false;
  OpenPort();
  MoveCursor(uint8_t(x), uint8_t(y));
}

// After the input the body waits for one more key, so the test sees the screen of the call
// (the end of the program puts the start-up screen back).
void Hold() {
  done = true;
  GetKey();
}

struct LineInputTest : ::testing::Test {
  in_door::Machine m;
  LineInputTest() {
    done = false;
    defaultValue = 0, lowest = 0, highest = 12, column = 0, row = 0;
    text = "";
    maxLength = 10;
    field = true;
  }
  void Number(const std::string& keys) {
    m.Start([] {
      OpenAt(20, 5);
      result = NumberInput(defaultValue, column, row, lowest, highest);
      Hold();
    });
    m.m.Type(keys);
    m.m.RunUntilIdle();
  }
  void Line(const std::string& keys) {
    m.Start([] {
      OpenAt(20, 5);
      LineInput(text, maxLength, field);
      WriteText("after");
      Hold();
    });
    m.m.Type(keys);
    m.m.RunUntilIdle();
  }
  static std::string At(int x, int y, int length) { return sim::ScreenText(y, x, length); }
};

TEST_F(LineInputTest, NumberEntries) {
  struct Case {
    const char* Keys;
    int32_t Default, High, Result;
  } cases[] = {
      {"\r", 0, 12, 0},    {"7\r", 0, 12, 7},     {"13\r5\r", 0, 12, 5}, {"x\r", 4, 12, 4},
      {"1x\r", 4, 12, 4},  {"-1\r3\r", 0, 12, 3}, {"$A\r", 0, 12, 10},  {" 9\r", 0, 12, 9},
      {"\r", 5, 100, 5},   {"12\b\b\r", 6, 12, 6}, {"99\r12\r", 0, 12, 12},
  };
  for (const Case& c : cases) {
    in_door::Machine again;
    defaultValue = c.Default;
    highest = c.High;
    result = -99;
    done = false;
    again.Start([] {
      OpenAt(20, 5);
      result = NumberInput(defaultValue, 0, 0, lowest, highest);
      Hold();
    });
    again.m.Type(c.Keys);
    again.m.RunUntilIdle();
    EXPECT_TRUE(done) << c.Keys;
    EXPECT_EQ(result, c.Result) << c.Keys;
  }
}

TEST_F(LineInputTest, TheFieldIsZeroPaddedAsWideAsTheHighestValue) {
  defaultValue = 5;
  highest = 100;
  Number("");
  ASSERT_FALSE(done);
  EXPECT_EQ(At(20, 5, 4), "005 ");
  EXPECT_EQ(sim::ScreenAttribute(20, 5), 0x17);  // grey on blue while edited
  EXPECT_EQ(sim::ScreenAttribute(23, 5), 0x07);  // the field ends after three columns
  EXPECT_EQ(sim::ScreenCursorColumn(), 20);
  m.m.Type("7\r");
  m.m.RunUntilIdle();
  EXPECT_EQ(result, 7);
  EXPECT_EQ(At(20, 5, 3), "7  ");  // the entry, then blanks over the rest of the field
  EXPECT_EQ(sim::ScreenAttribute(20, 5), 0x0F);
}

TEST_F(LineInputTest, ARefusedNumberIsShownAgainInTheSameField) {
  Number("13\r");
  ASSERT_FALSE(done);
  EXPECT_EQ(At(20, 5, 2), "13");
  EXPECT_EQ(sim::ScreenAttribute(20, 5), 0x17);
  EXPECT_EQ(sim::ScreenCursorColumn(), 20);
  EXPECT_EQ(sim::ScreenCursorRow(), 5);
  m.m.Type("\r");  // the refused entry is now the default, and still out of range
  m.m.RunUntilIdle();
  EXPECT_FALSE(done);
  m.m.Type("2\r");
  m.m.RunUntilIdle();
  EXPECT_EQ(result, 2);
}

TEST_F(LineInputTest, TheFieldGoesWhereItIsAsked) {
  column = 60, row = 9;
  Number("");
  EXPECT_EQ(At(60, 9, 2), "00");
  EXPECT_EQ(At(20, 5, 2), "  ");
  EXPECT_EQ(sim::ScreenCursorColumn(), 60);
  EXPECT_EQ(sim::ScreenCursorRow(), 9);
}

TEST_F(LineInputTest, AnEmptyEntryTakesTheDefaultInFieldModeOnly) {
  text = "dflt";
  Line("\r");
  EXPECT_EQ(text, "dflt");
  EXPECT_EQ(At(20, 5, 10), "dflt      ");
  EXPECT_EQ(sim::ScreenAttribute(20, 5), 0x0F);

  in_door::Machine again;
  text = "dflt";
  field = false;
  again.Start([] {
    OpenAt(20, 5);
    LineInput(text, maxLength, field);
    Hold();
  });
  again.m.Type("\r");
  again.m.RunUntilIdle();
  EXPECT_EQ(text, "");
}

TEST_F(LineInputTest, BackspaceEditsOnlyWhatWasTyped) {
  text = "dflt";
  Line("\b");
  EXPECT_EQ(At(20, 5, 4), "dflt");  // the default stays until a character is typed
  m.m.Type("ab\b\bc\b\bz\r");
  m.m.RunUntilIdle();
  EXPECT_EQ(text, "z");
  EXPECT_EQ(At(20, 5, 4), "z   ");
}

TEST_F(LineInputTest, KeysBeyondTheMaximumAreDropped) {
  maxLength = 3;
  Line("abcdef\r");
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(At(20, 5, 4), "abc ");
  EXPECT_EQ(At(1, 6, 5), "after");
}

TEST_F(LineInputTest, AnArrowKeyEntersTwoCharacters) {
  Door.DoorOpen = true;
  Line("");
  m.m.Press(sim::Up);
  m.m.Type("\r");
  m.m.RunUntilIdle();
  EXPECT_EQ(text, std::string("\0H", 2));
}

TEST_F(LineInputTest, TheTextKeepsItsLast200Characters) {
  maxLength = 255;
  field = false;
  std::string typed;
  for (int i = 0; i < 205; ++i) typed += char('a' + i % 26);
  Line(typed + "\r");
  ASSERT_TRUE(done);
  EXPECT_EQ(text, typed.substr(5));
  // The screen shows every typed character: 205 from column 20 of row 5 on.
  EXPECT_EQ(At(20, 5, 61), typed.substr(0, 61));
  EXPECT_EQ(At(1, 7, 64), typed.substr(141, 64));
}

TEST_F(LineInputTest, AFilterReplacesKeysThatDoNotPrint) {
  m.Start([] {
    OpenAt(20, 5);
    Door.KeyFilter = true;
    LineInput(text, maxLength, false);
    Hold();
  });
  m.m.Type("a\x01\x7f\tb\r");
  m.m.RunUntilIdle();
  EXPECT_EQ(text, "a..\tb");
}

// A typed 10h is text: it is kept and shown as itself, and starts no control code, so the
// caller cannot clear, pause, recolour or reroute the output by typing.
TEST_F(LineInputTest, TypedControlCodesAreEchoedAsPlainCharacters) {
  static uint8_t routingBefore, routingAfter, foreground;
  maxLength = 20;
  field = false;
  m.Start([] {
    OpenAt(20, 5);
    WriteText("marker");
    MoveCursor(20, 6);
    routingBefore = Door.OutputRouting;
    LineInput(text, maxLength, field);
    routingAfter = Door.OutputRouting;
    foreground = Door.Foreground;
    // Had the typed lead byte and "C" started a code, these would be its colour digits.
    WriteText("4Fafter");
    Hold();
  });
  const std::string typed = "\x10W\x10\"\x10" "C4F\x10P \x10" "C";
  m.m.Type(typed + "\r");
  m.m.RunUntilIdle();
  ASSERT_TRUE(done);  // no pause waited for a key
  EXPECT_EQ(text, typed);
  EXPECT_EQ(At(20, 5, 6), "marker");  // not cleared
  EXPECT_EQ(At(20, 6, int(typed.size())), typed);
  EXPECT_EQ(sim::ScreenAttribute(21, 6), 0x07);  // not recoloured
  EXPECT_EQ(routingAfter, routingBefore);
  EXPECT_EQ(foreground, 7);
  EXPECT_EQ(At(1, 7, 7), "4Fafter");
  EXPECT_EQ(sim::ScreenAttribute(1, 7), 0x07);
}

TEST(ConvertNumber, SignsHexAndFailures) {
  struct Case {
    const char* Text;
    bool Ok;
    int32_t Value;
  } cases[] = {
      {"12", true, 12},           {"  12", true, 12},         {"+7", true, 7},
      {"-5", true, -5},           {"$1F", true, 31},          {"$ff", true, 255},
      {"-$10", true, -16},        {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},                        {"$FFFFFFFF", true, -1},
      {"2147483648", false, 0},   {"$100000000", false, 0},   {"12a", false, 0},
      {"12 ", false, 0},          {"", false, 0},             {"-", false, 0},
      {"$", false, 0},            {"  ", false, 0},           {"1 2", false, 0},
      {"$G", false, 0},
  };
  for (const Case& c : cases) {
    int32_t n = 0;
    EXPECT_EQ(ConvertNumber(c.Text, n), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(n, c.Value) << c.Text;
    }
  }
}

}  // namespace
