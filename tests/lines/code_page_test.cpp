// Code page 437 and UTF-8 on a caller's line: the encoder and decoder, the reply to the code
// page question taken out of the input, and the line that puts them in front of another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lines/code_page_line.h"
#include "lines/code_page_question.h"
#include "lines/utf8_code_page.h"
#include "sim/caller.h"

namespace {

using lines::HoldMicros;

std::string Encode(const std::string& cp437) {
  std::vector<uint8_t> out(3 * cp437.size());
  size_t n = lines::EncodeUtf8(reinterpret_cast<const uint8_t*>(cp437.data()), cp437.size(), out.data());
  return std::string(out.begin(), out.begin() + long(n));
}

// Feeds the pieces to a decoder at the times given (microseconds), expiring before each piece
// and at the end; returns everything it gave.
std::string Decode(const std::vector<std::string>& pieces, const std::vector<int64_t>& times = {}, int64_t end = 0) {
  lines::Utf8Decoder d;
  std::string got;
  uint8_t out[lines::Utf8Decoder::MaxOut], errors[lines::Utf8Decoder::MaxOut];
  for (size_t i = 0; i < pieces.size(); ++i) {
    int64_t now = i < times.size() ? times[i] : 0;
    got.append(reinterpret_cast<char*>(out), size_t(d.Expire(now, out, errors)));
    for (unsigned char b : pieces[i]) got.append(reinterpret_cast<char*>(out), size_t(d.Put(b, 0, now, out, errors)));
  }
  got.append(reinterpret_cast<char*>(out), size_t(d.Expire(end, out, errors)));
  return got;
}

TEST(Utf8Encoding, AsciiAndControlCodesPassAndHighBytesBecomeTheirGlyphs) {
  EXPECT_EQ(Encode("Hi\x1b[1;31m\r\n\x07\x01\x7f"), "Hi\x1b[1;31m\r\n\x07\x01\x7f");
  EXPECT_EQ(Encode("\xC9\xCD\xBB"), "╔═╗");
  EXPECT_EQ(Encode("\xB1\xDB\x82\x81\xAB\xE1\xFF"), "▒█éü½ß\u00A0");
  for (int c = 0x80; c <= 0xFF; ++c) {
    std::string wire = Encode(std::string(1, char(c)));
    EXPECT_EQ(int(wire.size()), lines::Utf8Length(uint8_t(c))) << c;
    EXPECT_EQ(wire.find('\xFF'), std::string::npos) << c;  // never a telnet command byte
  }
}

TEST(Utf8Encoding, EveryByteFrom20hComesBackThroughTheDecoder) {
  for (int c = 0x20; c <= 0xFF; ++c) EXPECT_EQ(Decode({Encode(std::string(1, char(c)))}), std::string(1, char(c))) << c;
}

struct DecodeCase {
  const char* What;
  std::string In;
  std::string Out;
};

TEST(Utf8Decoding, ReadsUtf8AsCodePage437) {
  const DecodeCase cases[] = {
      {"characters of code page 437", "é ü ½ ╔▒█", "\x82 \x81 \xAB \xC9\xB1\xDB"},
      {"ASCII and arrow keys", "ab\r\x1b[A\x7f", "ab\r\x1b[A\x7f"},
      {"no-break space", "\u00A0", "\xFF"},
      {"a character code page 437 lacks", "x€y", "xy"},
      {"a character outside the BMP", "x\U0001F600y", "xy"},
      {"the glyphs of control codes", "☺►⌂", ""},
      {"a C1 control", "\xC2\x85", ""},
      {"a code page 437 byte on its own", "\x82\x81", "\x82\x81"},
      {"a lead byte broken off", "\xE2" "A", "\xE2" "A"},
      {"two bytes of three, broken off", "\xE2\x95" "A", "\xE2\x95" "A"},
      {"a lead byte broken by another", "\xC3\xC3\xA9", "\xC3\x82"},
      {"overlong forms", "\xC0\x80\xE0\x80\x80", "\xC0\x80\xE0\x80\x80"},
      {"a surrogate", "\xED\xA0\x80", "\xED\xA0\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80\xF5", "\xF4\x90\x80\x80\xF5"},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(Decode({c.In}, {}, 0), c.Out) << c.What;
}

TEST(Utf8Decoding, PutsASequenceTogetherAcrossReads) {
  EXPECT_EQ(Decode({"\xE2", "\x95", "\x94"}), "\xC9");
  EXPECT_EQ(Decode({"a\xC3", "\xA9" "b"}), "a\x82" "b");
  EXPECT_EQ(Decode({"\xF0\x9F", "\x98\x80", "z"}), "z");
}

TEST(Utf8Decoding, AnUnfinishedSequencePassesAfterTheHold) {
  // A code page 437 client typing Γ (E2h) on its own.
  EXPECT_EQ(Decode({"\xE2"}, {0}, HoldMicros - 1), "");
  EXPECT_EQ(Decode({"\xE2"}, {0}, HoldMicros), "\xE2");
  // The hold runs from the last byte that came.
  EXPECT_EQ(Decode({"\xE2", "\x95"}, {0, HoldMicros - 10}, HoldMicros + 10), "");
  EXPECT_EQ(Decode({"\xE2"}, {1000}, 0), "\xE2");  // a clock that went back
}

TEST(Utf8Decoding, ABytesErrorsBreakASequenceAndStayWithIt) {
  lines::Utf8Decoder d;
  uint8_t out[4], errors[4];
  EXPECT_EQ(d.Put(0xC3, 0, 0, out, errors), 0);
  ASSERT_EQ(d.Put(0xA9, pc::LineParityError, 0, out, errors), 2);
  EXPECT_EQ(out[0], 0xC3);
  EXPECT_EQ(errors[0], 0);
  EXPECT_EQ(out[1], 0xA9);
  EXPECT_EQ(errors[1], pc::LineParityError);
}

// --- The reply to the question -------------------------------------------------------------

// Pieces of the caller's bytes through a filter watching since 0, each at its time (expiring
// first), expired once more at `end`: what passed; the column reported (-1 without a reply).
struct Piece {
  std::string Bytes;
  int64_t At = 0;
};
std::string Filter(const std::vector<Piece>& pieces, int& column, int64_t end = 0, bool watch = true) {
  lines::CursorReplyFilter f;
  if (watch) f.Watch(0);
  std::string got;
  uint8_t out[lines::CursorReplyFilter::MaxOut], errors[lines::CursorReplyFilter::MaxOut];
  for (const Piece& p : pieces) {
    got.append(reinterpret_cast<char*>(out), size_t(f.Expire(p.At, out, errors)));
    for (unsigned char b : p.Bytes) got.append(reinterpret_cast<char*>(out), size_t(f.Put(b, 0, p.At, out, errors)));
  }
  got.append(reinterpret_cast<char*>(out), size_t(f.Expire(end, out, errors)));
  column = f.Answered() ? f.Column() : -1;
  return got;
}
std::string Filter(const std::string& in, int& column, int64_t end = 0, bool watch = true) {
  return Filter({{in, 0}}, column, end, watch);
}

struct ReplyCase {
  const char* What;
  std::string In;
  std::string Out;
  int Column;
};

TEST(CodePageReply, OnlyTheFirstReplyIsTakenOut) {
  const ReplyCase cases[] = {
      {"a UTF-8 terminal's reply", "\x1b[5;2R", "", 2},
      {"a code page 437 terminal's reply", "\x1b[25;4R", "", 4},
      {"a reply at column 0", "\x1b[1;0R", "", 0},
      {"a reply at column 00", "\x1b[1;00R", "", 0},
      {"keys around it, in order", "1\x1b[A\x1b[12;2R\r", "1\x1b[A\r", 2},
      {"a second reply is the door's", "\x1b[1;2R\x1b[3;7R", "\x1b[3;7R", 2},
      {"not a reply: other final byte", "\x1b[1;2H", "\x1b[1;2H", -1},
      {"not a reply: no column", "\x1b[1;R", "\x1b[1;R", -1},
      {"not a reply: no row", "\x1b[;2R", "\x1b[;2R", -1},
      {"not a reply: five digits", "\x1b[12345;2R", "\x1b[12345;2R", -1},
      {"a broken start, then the reply", "\x1b[1\x1b[2;2R", "\x1b[1", 2},
      {"ESC ESC", "\x1b\x1b[9;4R", "\x1b", 4},
  };
  for (const ReplyCase& c : cases) {
    int column = -2;
    EXPECT_EQ(Filter(c.In, column, lines::CursorReplyWindowMicros), c.Out) << c.What;
    EXPECT_EQ(column, c.Column) << c.What;
  }
}

TEST(CodePageReply, ALoneEscPassesOnceTheWaitAndItsHoldAreOverAndNothingIsHeldWithoutAWatch) {
  const int64_t wait = lines::CodePageAnswerMicros;
  int column;
  EXPECT_EQ(Filter({{"\x1b", 500000}}, column, wait - 1), "");
  EXPECT_EQ(Filter({{"\x1b", 500000}}, column, wait), "\x1b");
  EXPECT_EQ(Filter({{"\x1b", wait + 10}}, column, wait + 10 + HoldMicros - 1), "");
  EXPECT_EQ(Filter({{"\x1b", wait + 10}}, column, wait + 10 + HoldMicros), "\x1b");
  EXPECT_EQ(Filter("\x1b[1;2R", column, 0, false), "\x1b[1;2R");
  EXPECT_EQ(Filter({{"\x1b", 0}}, column, HoldMicros, false), "\x1b");
}

// A reply that comes after the question's wait, its pieces far apart: taken out whole within
// the window, while what the caller types passes as before.
TEST(CodePageReply, ALateReplyInPiecesIsTakenOutWholeWithinTheWindow) {
  const int64_t window = lines::CursorReplyWindowMicros;
  struct Case {
    const char* What;
    std::vector<Piece> Pieces;
    int64_t End;
    std::string Out;
    int Column;
  };
  const Case cases[] = {
      {"pieces 300 ms apart", {{"\x1b[1", 1600000}, {"3;", 1700000}, {"2R", 1900000}}, window, "", 2},
      {"the row in one piece, the column in the next", {{"\x1b[13;", 1550000}, {"4R1", 1990000}}, window, "1", 4},
      {"the window closed before its end", {{"\x1b[", 1550000}, {"1;2R", window + 1}}, window + 1,
       "\x1b[1;2R", -1},
      {"a start just before the window closes has its hold", {{"\x1b[1", window - 50000}}, window, "", -1},
      {"its hold over", {{"\x1b[1", window - 50000}}, window + HoldMicros - 50000, "\x1b[1", -1},
      {"a lone ESC after the wait is the caller's Escape key", {{"\x1b", 1600000}, {"[1;2R", 1600000 + HoldMicros}},
       window, "\x1b[1;2R", -1},
      {"keys typed after the wait pass at once", {{"x", 1600000}}, 1600000, "x", -1},
      {"an arrow key is whole at once", {{"\x1b[A", 1600000}}, 1600000, "\x1b[A", -1},
  };
  for (const Case& c : cases) {
    int column = -2;
    EXPECT_EQ(Filter(c.Pieces, column, c.End), c.Out) << c.What;
    EXPECT_EQ(column, c.Column) << c.What;
  }
}

// --- The line --------------------------------------------------------------------------------

int64_t Clock = 0;
int64_t TestClock() { return Clock; }

struct CodePageLineTest : ::testing::Test {
  sim::Caller far;
  CodePageLineTest() { Clock = 0; }

  std::string ReceiveAll(pc::SerialLine& line, size_t max = 16) {
    std::string got;
    uint8_t bytes[64], errors[64];
    for (size_t n; (n = line.Receive(bytes, errors, max)) > 0;) {
      EXPECT_LE(n, max);
      got.append(reinterpret_cast<char*>(bytes), n);
    }
    return got;
  }
  size_t Send(pc::SerialLine& line, const std::string& bytes) {
    return line.Send(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
};

TEST_F(CodePageLineTest, WithoutUtf8BytesPassExactly) {
  lines::CodePageLine line(far, false, TestClock);
  std::string all;
  for (int c = 0; c < 256; ++c) all += char(c);
  EXPECT_EQ(Send(line, all), all.size());
  EXPECT_EQ(far.Take(), all);
  far.Write(all);
  EXPECT_EQ(ReceiveAll(line), all);
}

TEST_F(CodePageLineTest, AFarEndThatTakesPartOfACharacterGetsTheRestNext) {
  lines::CodePageLine line(far, true, TestClock);
  const std::string door = "\xC9\xCD\xBB" "ab\x82";
  std::string sent;
  size_t at = 0;
  // The far end takes 4 bytes at a time: characters are cut in the middle.
  for (int round = 0; round < 20 && at < door.size(); ++round) {
    far.LimitAccept(4);
    at += Send(line, door.substr(at));
  }
  far.AcceptAll();
  EXPECT_TRUE(line.SendLeft());
  EXPECT_EQ(at, door.size());
  EXPECT_EQ(far.Take(), "╔═╗abé");
  // Nothing is taken while the far end still holds back the rest of a character.
  far.LimitAccept(1);
  EXPECT_EQ(Send(line, "\xDB"), 1u);
  far.LimitAccept(0);
  EXPECT_EQ(Send(line, "x"), 0u);
  far.AcceptAll();
  EXPECT_EQ(Send(line, "x"), 1u);
  EXPECT_EQ(far.Take(), "█x");
}

TEST_F(CodePageLineTest, TheUartGetsNoMoreThanItAsksFor) {
  lines::CodePageLine line(far, true, TestClock);
  far.Write("ééééé\xE2" "A");  // the broken sequence gives out two bytes for one
  uint8_t bytes[8], errors[8];
  EXPECT_EQ(line.Receive(bytes, errors, 3), 3u);
  EXPECT_EQ(ReceiveAll(line, 1), "\x82\x82\xE2" "A");
}

TEST_F(CodePageLineTest, AUtf8AnswerTurnsUtf8OnAndTheKeysTypedMeanwhileAreKept) {
  lines::CodePageLine line(far, false, TestClock);
  line.Ask();
  EXPECT_EQ(far.Take(), std::string(lines::CodePageQuestion));
  far.Write("1é");
  EXPECT_FALSE(line.Listen());
  far.Write("\x1b[7;2R\r");
  EXPECT_TRUE(line.Listen());
  EXPECT_EQ(line.Answer(), lines::TerminalAnswer::Utf8);
  EXPECT_TRUE(line.Utf8());
  EXPECT_EQ(far.Take(), std::string(lines::CodePageErase));
  EXPECT_EQ(ReceiveAll(line), "1\x82\r");
  Send(line, "\xC9");
  EXPECT_EQ(far.Take(), "╔");
}

TEST_F(CodePageLineTest, ACodePage437AnswerLeavesTheBytesAsTheyAre) {
  lines::CodePageLine line(far, false, TestClock);
  line.Ask();
  far.Write("\x1b[7;4R\x82");
  EXPECT_TRUE(line.Listen());
  EXPECT_EQ(line.Answer(), lines::TerminalAnswer::Cp437);
  EXPECT_FALSE(line.Utf8());
  EXPECT_EQ(ReceiveAll(line), "\x82");
  far.Take();
  Send(line, "\xC9");
  EXPECT_EQ(far.Take(), "\xC9");
}

// Only column 2 is UTF-8: every other column, 0 and 1 included, is code page 437, whatever the
// line was given for a terminal that does not answer; the answer is taken as it comes.
TEST_F(CodePageLineTest, EveryColumnButTwoIsCodePage437) {
  struct Case {
    const char* Reply;
    lines::TerminalAnswer Answer;
  };
  const Case cases[] = {
      {"\x1b[1;0R", lines::TerminalAnswer::Cp437},   {"\x1b[1;00R", lines::TerminalAnswer::Cp437},
      {"\x1b[7;1R", lines::TerminalAnswer::Cp437},   {"\x1b[7;3R", lines::TerminalAnswer::Cp437},
      {"\x1b[7;4R", lines::TerminalAnswer::Cp437},   {"\x1b[7;12R", lines::TerminalAnswer::Cp437},
      {"\x1b[7;2R", lines::TerminalAnswer::Utf8},    {"\x1b[7;0002R", lines::TerminalAnswer::Utf8},
  };
  for (bool utf8 : {false, true})
    for (const Case& c : cases) {
      sim::Caller caller;
      lines::CodePageLine line(caller, utf8, TestClock);
      Clock = 0;
      line.Ask();
      Clock = 1000;
      caller.Write(c.Reply);
      EXPECT_TRUE(line.Listen()) << c.Reply;
      EXPECT_EQ(line.Answer(), c.Answer) << c.Reply << (utf8 ? " with utf8" : "");
      EXPECT_EQ(line.Utf8(), c.Answer == lines::TerminalAnswer::Utf8) << c.Reply;
      EXPECT_EQ(ReceiveAll(line), "") << c.Reply;
    }
}

// The reply after the wait, its pieces further apart than a key's bytes: none reaches the menu
// (it would type "3;" there), and the caller's keys after it do at once.
TEST_F(CodePageLineTest, ALateReplyInPiecesFarApartNeverReachesTheProgram) {
  sim::Caller late;
  lines::CodePageLine line(late, false, TestClock);
  line.Ask();
  Clock = lines::CodePageAnswerMicros;
  EXPECT_TRUE(line.Listen());
  EXPECT_EQ(line.Answer(), lines::TerminalAnswer::None);
  const std::pair<int64_t, const char*> pieces[] = {{1600000, "\x1b[1"}, {1750000, "3;"}, {1900000, "4R"}};
  for (const auto& [at, bytes] : pieces) {
    Clock = at;
    late.Write(bytes);
    // The UART asks for bytes all the time: every 10 ms until the next piece.
    for (int64_t t = at; t < at + 150000; t += 10000) {
      Clock = t;
      EXPECT_EQ(ReceiveAll(line), "") << bytes << " at " << t;
    }
  }
  Clock = 1950000;
  late.Write("1\r");
  EXPECT_EQ(ReceiveAll(line), "1\r");
}

TEST_F(CodePageLineTest, NoAnswerInTimeKeepsTheSettingAndALateReplyIsTakenOut) {
  for (bool utf8 : {false, true}) {
    sim::Caller silent;
    lines::CodePageLine line(silent, utf8, TestClock);
    Clock = 0;
    line.Ask();
    Clock = lines::CodePageAnswerMicros - 1;
    EXPECT_FALSE(line.Listen());
    Clock = lines::CodePageAnswerMicros;
    EXPECT_TRUE(line.Listen());
    EXPECT_EQ(line.Answer(), lines::TerminalAnswer::None);
    EXPECT_EQ(line.Utf8(), utf8);
    // The reply comes in two pieces, long after the wait, between the caller's keys.
    silent.Write("2\x1b[1");
    EXPECT_EQ(ReceiveAll(line), "2");
    silent.Write(";4R\r\x1b[3;3R");
    EXPECT_EQ(ReceiveAll(line), "\r\x1b[3;3R");
  }
}

// What the line holds for the rest of it says when it passes if nothing follows, and passes
// then, not before: the host's wait ends there.
TEST_F(CodePageLineTest, WhatIsHeldSaysWhenItPasses) {
  struct Case {
    const char* What;
    bool Utf8, Ask;
    int64_t At;
    const char* Bytes;
    int64_t Release;
  };
  constexpr int64_t Wait = lines::CodePageAnswerMicros, Window = lines::CursorReplyWindowMicros;
  const Case cases[] = {
      {"the start of a character", true, false, 1000, "\xC3", 1000 + HoldMicros},
      {"two bytes of three", true, false, 1000, "\xE2\x95", 1000 + HoldMicros},
      {"a late reply begun", false, true, Wait + 100000, "\x1b[1", Window},
      {"a late reply's first half", true, true, Wait + 100000, "\x1b[12;", Window},
      {"a lone ESC after the wait", false, true, Wait + 100000, "\x1b", Wait + 100000 + HoldMicros},
      {"a late reply begun at the window's end", false, true, Window - 1000, "\x1b[", Window - 1000 + HoldMicros},
  };
  for (const Case& c : cases) {
    sim::Caller caller;
    lines::CodePageLine line(caller, c.Utf8, TestClock);
    Clock = 0;
    EXPECT_EQ(line.WakeBy(), lines::NothingHeld) << c.What;
    if (c.Ask) {
      line.Ask();
      EXPECT_EQ(line.WakeBy(), Wait) << c.What;
      Clock = Wait;
      EXPECT_TRUE(line.Listen()) << c.What;
    }
    Clock = c.At;
    caller.Write(c.Bytes);
    EXPECT_EQ(ReceiveAll(line), "") << c.What;
    EXPECT_EQ(line.WakeBy(), c.Release) << c.What;
    Clock = c.Release - 1;
    EXPECT_EQ(ReceiveAll(line), "") << c.What;
    // Its moment come, the host is not woken for it again while a UART with no room takes nothing.
    Clock = c.Release;
    EXPECT_EQ(line.WakeBy(), lines::NothingHeld) << c.What;
    EXPECT_EQ(ReceiveAll(line), c.Bytes) << c.What;
    EXPECT_EQ(line.WakeBy(), lines::NothingHeld) << c.What;
  }
}

}  // namespace
