// Opening a local call: the door open, the caller's clock started from the capped time limit,
// no port, ANSI for the local interpreter, and a cleared screen with or without the banner.
#include <gtest/gtest.h>

#include <string>

#include "door/call/port_open.h"
#include "door/io/key_input.h"
#include "door/io/routing.h"
#include "door/state/door_state.h"
#include "sim/screen.h"
#include "tests/support/in_door.h"

using door::Door;
using door::GetKey;
using door::OpenPort;
using door::SecondsLeft;
using door::WriteText;

namespace {

int32_t timeLimit, secondsLeft;
bool banner;

void OpenLocal() {
  Door.PortNumber = 0;
  Door.GraphicsMode = 0;
  Door.TimeLimit = timeLimit;
  Door.ShowBanner = banner;
  WriteText("marker");
  OpenPort();
  secondsLeft = SecondsLeft();
  GetKey();  // hold, so the test sees the call's screen
}

TEST(OpenPort, ALocalCallOpensNoPortAndCapsTheTime) {
  struct {
    int32_t Limit, Seconds;
  } cases[] = {{200, 7200}, {45, 2700}, {120, 7200}};
  for (auto c : cases) {
    in_door::Machine m;
    timeLimit = c.Limit;
    banner = false;
    m.Start(OpenLocal);
    ASSERT_FALSE(m.m.Ended());
    EXPECT_TRUE(Door.DoorOpen);
    EXPECT_TRUE(Door.LocalMode);
    EXPECT_EQ(Door.GraphicsMode, 1);
    EXPECT_EQ(Door.TimeLimit, std::min(c.Limit, 120));
    EXPECT_EQ(secondsLeft, c.Seconds);
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(sim::ScreenLine(row), "") << row;  // cleared, no banner
  }
}

TEST(OpenPort, TheBannerBoxIsCentredUnderTheClearedScreen) {
  in_door::Machine m;
  timeLimit = 60;
  banner = true;
  m.Start(OpenLocal);
  ASSERT_FALSE(m.m.Ended());
  const std::string bar(33, '\xC4');
  EXPECT_EQ(sim::ScreenText(1, 23, 35), "\xDA" + bar + "\xBF");
  for (int row = 2; row <= 5; ++row) {
    const std::string line = sim::ScreenText(row, 23, 35);
    EXPECT_EQ(line.front(), '\xB3') << row;
    EXPECT_EQ(line.back(), '\xB3') << row;
  }
  EXPECT_NE(sim::ScreenText(3, 24, 33).find("Gantry"), std::string::npos);
  EXPECT_EQ(sim::ScreenText(6, 23, 35), "\xC0" + bar + "\xD9");
  EXPECT_EQ(sim::ScreenAttribute(23, 1), 0x40);  // black on red
  EXPECT_EQ(sim::ScreenLine(7), "");
  EXPECT_EQ(sim::ScreenText(1, 1, 22), std::string(22, ' '));
}

}  // namespace
