// The console's frames: what the call sends is what the console shows, whatever changed and
// however the bytes are cut on the way; what is not a frame of ours changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "host/console_protocol.h"

namespace {

using host::CallMessage;

struct Screen {
  uint8_t Cells[pc::TextBytes] = {};
  host::ScreenView View(int row = 0, int column = 0, bool shown = true) {
    host::ScreenView v;
    v.Cells = Cells;
    v.CursorRow = row;
    v.CursorColumn = column;
    v.CursorShown = shown;
    return v;
  }
};

bool Same(const Screen& s, const host::ShownScreen& shown) {
  return std::memcmp(s.Cells, shown.Cells, pc::TextBytes) == 0;
}

TEST(ConsoleFrames, EveryChangeReachesTheConsoleAndOnlyTheChangeIsSent) {
  std::mt19937 random(7);
  Screen screen;
  for (int i = 0; i < pc::TextBytes; i += 2) {
    screen.Cells[i] = ' ';
    screen.Cells[i + 1] = 0x07;
  }
  host::SentScreen sent;
  host::ShownScreen shown;
  std::string wire;
  ASSERT_TRUE(host::AppendScreenFrame(wire, screen.View(), sent));
  EXPECT_GT(wire.size(), size_t(pc::TextBytes));  // the first frame is the whole screen
  for (int round = 0; round < 200; ++round) {
    // A few cells change somewhere (a move's redraw, a clock), now and then a whole row.
    int changes = int(random() % 6);
    for (int c = 0; c < changes; ++c) screen.Cells[random() % pc::TextBytes] = uint8_t(random());
    if (round % 50 == 49) std::memset(screen.Cells + 160 * (random() % 25), 0xB1, 160);
    int row = int(random() % 25), column = int(random() % 80);
    std::string frame;
    bool sentOne = host::AppendScreenFrame(frame, screen.View(row, column), sent);
    wire += frame;
    if (changes == 0 && round % 50 != 49) {
      EXPECT_LE(frame.size(), 6u);  // the cursor alone
    } else if (changes == 1 && round % 50 != 49) {
      EXPECT_LE(frame.size(), 11u);  // and the one cell
    }
    int code;
    std::string text;
    while (sentOne) {
      CallMessage m = host::TakeCallMessage(wire, shown, code, text);
      if (m == CallMessage::Incomplete) break;
      ASSERT_EQ(m, CallMessage::Frame);
    }
    ASSERT_TRUE(wire.empty());
    ASSERT_TRUE(Same(screen, shown)) << "round " << round;
    if (sentOne) {
      EXPECT_EQ(shown.CursorRow, row);
      EXPECT_EQ(shown.CursorColumn, column);
    }
  }
  std::string none;
  EXPECT_FALSE(host::AppendScreenFrame(none, screen.View(shown.CursorRow, shown.CursorColumn), sent));
  EXPECT_TRUE(none.empty());
}

TEST(ConsoleFrames, AFrameCutAnywhereCountsOnlyWhenWhole) {
  Screen before, after;
  std::memset(before.Cells, 'a', sizeof before.Cells);
  std::memcpy(after.Cells, before.Cells, sizeof after.Cells);
  after.Cells[0] = 'x';
  after.Cells[2000] = 'y';
  after.Cells[3998] = 'z';
  host::SentScreen sent;
  std::string first, frame;
  host::AppendScreenFrame(first, before.View(), sent);
  host::AppendScreenFrame(frame, after.View(3, 4), sent);
  frame += host::console_message::Bell;
  for (size_t cut = 0; cut <= frame.size(); ++cut) {
    host::ShownScreen shown;
    std::string in = first;
    int code;
    std::string text;
    ASSERT_EQ(host::TakeCallMessage(in, shown, code, text), CallMessage::Frame);
    in += frame.substr(0, cut);
    CallMessage m = host::TakeCallMessage(in, shown, code, text);
    const bool whole = cut >= frame.size() - 1;  // the frame without the bell after it
    if (!whole) {
      EXPECT_EQ(m, CallMessage::Incomplete) << cut;
      EXPECT_TRUE(Same(before, shown)) << cut;
    }
    in += frame.substr(cut);
    if (!whole) m = host::TakeCallMessage(in, shown, code, text);
    EXPECT_EQ(m, CallMessage::Frame) << cut;
    EXPECT_TRUE(Same(after, shown)) << cut;
    EXPECT_EQ(host::TakeCallMessage(in, shown, code, text), CallMessage::Bell);
  }
}

TEST(ConsoleFrames, WhatIsNotAFrameOfOursChangesNothing) {
  struct Case {
    const char* What;
    std::string Bytes;
  };
  const Case cases[] = {
      {"a run past the screen's end", std::string("F\0\0\3\1\0\xA0\x0F\x02\0zz", 12)},
      {"the cursor below the last row", std::string("F\x19\0\3\0\0", 6)},
      {"an unknown message", "Q"},
  };
  for (const Case& c : cases) {
    host::ShownScreen shown;
    std::memset(shown.Cells, 'k', sizeof shown.Cells);
    std::string in = c.Bytes, text;
    int code;
    EXPECT_EQ(host::TakeCallMessage(in, shown, code, text), CallMessage::Bad) << c.What;
    EXPECT_EQ(shown.Cells[3998], 'k') << c.What;
    EXPECT_EQ(shown.CursorRow, 0) << c.What;
  }
}

TEST(ConsoleInfo, ACallersNameCannotBreakTheListing) {
  std::string info = "pid 12\ncaller " + host::InfoValue("Mary\nstatus forged\x1b[2J\xC2\x9B" "2J") + "\nstatus real\n";
  EXPECT_EQ(host::InfoField(info, "caller"), "Mary status forged [2J 2J");
  EXPECT_EQ(host::InfoField(info, "status"), "real");
  EXPECT_EQ(host::InfoField(info, "line"), "");
  // Whatever a call sends (root watches another user's calls): the console blanks it itself.
  EXPECT_EQ(host::InfoField("caller Ann\x9B" "2J\xC2\x9B\x1b]0;x\x07\n", "caller"), "Ann 2J  ]0;x ");
  std::string busy = "Bbusy\x9B" "2J\n", text;
  host::ShownScreen shown;
  int code;
  EXPECT_EQ(host::TakeCallMessage(busy, shown, code, text), host::CallMessage::Busy);
  EXPECT_EQ(text, "busy 2J");
}

// A name is shown as the program takes it, code page 437, unless it is UTF-8 already.
TEST(ConsoleInfo, ACallersNameIsShownAsTheStatusLineShowsIt) {
  const std::pair<const char*, const char*> names[] = {
      {"Mary Smith", "Mary Smith"},
      {"Fran\x87ois \x9B", "Fran\xC3\xA7ois \xC2\xA2"},      // code page 437: ç, ¢
      {"Fran\xC3\xA7ois", "Fran\xC3\xA7ois"},                 // UTF-8 already
      {"Fran\xC3\xA7ois \x9B", "Fran\xE2\x94\x9C\xC2\xBAois \xC2\xA2"},  // not UTF-8 throughout: all code page 437
  };
  for (const auto& [name, shown] : names) EXPECT_EQ(host::CallerNameText(name), shown) << name;
}

}  // namespace
