// A caller who floods the line with a mebibyte of random bytes in the middle of a grid: the door
// neither crashes nor hangs, and the call still ends normally once the caller sends real keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "tests/support/remote_call.h"

namespace {

using remote::RemoteCall;

// A caller's line that delivers no faster than its speed, on the virtual clock (ten bits a
// byte), as a real line does.
struct LineSpeedCaller : sim::Caller {
  const sim::Machine* Clock = nullptr;
  int64_t Since = 0;
  uint64_t Given = 0;
  size_t Receive(uint8_t* bytes, uint8_t* errors, size_t max) override {
    uint64_t due = uint64_t(Clock->Now() - Since) * Speed() / 10 / 1000000;
    max = std::min<uint64_t>(max, due > Given ? due - Given : 0);
    size_t n = Caller::Receive(bytes, errors, max);
    Given += n;
    return n;
  }
};

struct Flood : RemoteCall {
  LineSpeedCaller line;
  sim::CallerScreen lineScreen{line};

  // A grid that cannot be solved (column 6 is full), so that no random move ends it.
  void StartGrid(sim::Caller& on, sim::CallerScreen& view) {
    d.Write("PUZ/GRID.DAT",
            fixture::GridFile({fixture::MakeGrid(
                {{'A', 4, 2, true}, {'B', 1, 1, false}, {'L', 1, 3, false}, {'M', 6, 1, true}, {'N', 6, 4, true}}, 3,
                1)}));
    d.Write("PUZ/PLAYER.DAT", fixture::PlayerRecord("Mary", 1, 2));
    Info();
    m.Wire(1, &on);
    Begin();
    on.Write("1\r");
    m.RunUntilIdle();
    view.Update();
    ASSERT_NE(view.Dump().find("Your Command :"), std::string::npos);
  }

  // Anything but the keys that leave the grid (ESC and X).
  static std::string RandomBytes() {
    std::mt19937 random(20261222);
    std::string flood;
    while (flood.size() < (1u << 20)) {
      char c = char(random() & 0xFF);
      if (c != '\x1b' && c != 'x' && c != 'X') flood += c;
    }
    return flood;
  }

  // Real keys: out of whatever the flood left open, back to the menu, and quit.
  void EndTheCall(sim::Caller& on, sim::CallerScreen& view) {
    for (int i = 0; i < 20 && !m.Ended(); ++i) {
      on.Write("\r");
      m.Advance(1);
      view.Update();
      bool menu = view.Dump().find("You can play any grid between") != std::string::npos &&
                  view.Dump().find("Your Command :") == std::string::npos;
      on.Write(menu ? "0\r" : "\x1b");
      m.Advance(1);
      view.Update();
    }
  }
};

TEST_F(Flood, AMebibyteOfRandomBytesAtTheLinesSpeed) {
  line.Clock = &m;
  StartGrid(line, lineScreen);
  line.Since = m.Now();
  line.Write(RandomBytes());
  for (int i = 0; i < 1000 && line.Pending() > 0 && !m.Ended(); ++i) m.Advance(1);  // 273 s at 38400 bps
  ASSERT_FALSE(m.Ended()) << sim::ScreenDump() << Log();
  EXPECT_EQ(line.Pending(), 0u);
  EndTheCall(line, lineScreen);
  ASSERT_TRUE(m.Ended()) << sim::ScreenDump();
  EXPECT_EQ(m.ExitCode(), 0);
  EXPECT_EQ(Log(), "");  // a normal end: nothing logged
  EXPECT_EQ(remote::Com1State(), found);
  EXPECT_TRUE(line.Dtr());
}

// Faster than any line: the door's receive buffer overflows. The call may end there, through
// the door's own report of the lost bytes, but never by a crash or a hang.
TEST_F(Flood, AMebibyteOfRandomBytesAtOnce) {
  StartGrid(caller, screen);
  caller.Write(RandomBytes());
  for (int i = 0; i < 1000 && caller.Pending() > 0 && !m.Ended(); ++i) m.Advance(1);
  EndTheCall(caller, screen);
  ASSERT_TRUE(m.RunToEnd(60)) << sim::ScreenDump();
  EXPECT_EQ(m.ExitCode(), 0);
  std::string log = Log();
  EXPECT_TRUE(log.empty() || log.find(" **** Async Error :") != std::string::npos) << log;
  EXPECT_EQ(remote::Com1State(), found);
  EXPECT_TRUE(caller.Dtr());
}

}  // namespace
