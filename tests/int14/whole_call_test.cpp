// Whole remote calls over the FOSSIL, BIOS and Digiboard drivers: the test machine loads the
// interrupt 14h service and sets DeviceType, and the call runs as it does over the UART.
#include <gtest/gtest.h>

#include <string>

#include "door/serial/digi_driver.h"
#include "door/serial/fossil_driver.h"
#include "door/serial/port_driver.h"
#include "door/startup.h"
#include "door/state/door_state.h"
#include "game/info_file.h"
#include "game/program.h"
#include "pc/resident/digiboard_service.h"
#include "pc/resident/fossil_service.h"
#include "pc/runtime/runtime.h"
#include "tests/support/remote_call.h"

using door::DeviceDigi14;
using door::DeviceFossil;
using door::DeviceInt14;
using door::DigiOpenOptions;
using door::Door;
using door::DoorStartup;
using door::FossilOpenOptions;
using door::OptPrivate;
using door::PortLayerStartup;
using door::UtilityStartup;
using game::InfoFileStartup;
using game::RunExtension;

namespace {

uint8_t ChosenDevice;

// The program's entry with the test machine's DeviceType in the door state: the start-up
// steps of ProgramEntry, the door's defaults then the choice, then the program.
void EntryWithDevice() {
  UtilityStartup();
  PortLayerStartup();
  DoorStartup();
  Door.DeviceType = ChosenDevice;
  InfoFileStartup();
  RunExtension();
  pc::Halt(0);
}

struct Device {
  const char* Name;
  uint8_t Type;
  void (*Load)();  // the service the machine loads, and driver options
  int32_t PortSpeed;
};

std::ostream& operator<<(std::ostream& o, const Device& d) { return o << d.Name; }

const Device devices[] = {
    {"fossil", DeviceFossil, [] { pc::LoadFossil(); }, 38400},
    {"fossil_read_ahead", DeviceFossil,
     [] {
       pc::LoadFossil();
       FossilOpenOptions |= OptPrivate;
     },
     38400},
    {"bios", DeviceInt14, [] {}, 0},  // the BIOS cannot tell its speed
    {"digiboard", DeviceDigi14, [] { pc::LoadDigiboard(); }, 38400},
    {"digiboard_byte_by_byte", DeviceDigi14,
     [] {
       pc::LoadDigiboard();
       DigiOpenOptions &= uint16_t(~OptPrivate);
     },
     38400},
};

struct Int14Call : remote::RemoteCall {
  void TestBody() override {}
  void Begin(const Device& d) {
    ChosenDevice = d.Type;
    d.Load();
    RemoteCall::Begin(EntryWithDevice);
  }
};

class OverEachDriver : public ::testing::TestWithParam<Device> {};

TEST_P(OverEachDriver, ACallLooksTheSameOnBothScreens) {
  const Device& d = GetParam();
  Int14Call t;
  t.Prepare();
  t.Begin(d);
  ASSERT_FALSE(t.m.Ended()) << sim::ScreenDump();
  EXPECT_EQ(Door.PortSpeed, d.PortSpeed);
  EXPECT_TRUE(t.CallerSees("You can play any grid between"));
  EXPECT_EQ(t.Compare(), "") << "menu";

  t.Send("1\r");
  EXPECT_TRUE(t.CallerSees("Your Command :"));
  EXPECT_EQ(t.Compare(), "") << "board";
  t.Send("a\x1b[A\r");
  EXPECT_TRUE(t.CallerSees("Moves : 1"));
  t.Send("m\x1b[b\x1b[B\x1b[b\r");
  EXPECT_TRUE(t.CallerSees("Moves : 2"));
  EXPECT_EQ(t.Compare(), "") << "after two moves";
  t.Send("l\x1b[C\x1b[c6666");  // L out through the opening
  EXPECT_TRUE(t.CallerSees("You finished this grid."));
  EXPECT_EQ(t.Compare(), "") << "finished";
  t.Send("x");
  EXPECT_EQ(t.Compare(), "") << "menu again";
  t.Send("0\r");
  EXPECT_TRUE(t.m.Ended());
  EXPECT_EQ(t.m.ExitCode(), 0);
  EXPECT_TRUE(t.caller.Dtr());
}

TEST_P(OverEachDriver, CarrierLossEndsTheCall) {
  const Device& d = GetParam();
  Int14Call t;
  t.m.SetClock(2026, 3, 7, 14, 5, 0);
  t.Prepare();
  t.Begin(d);
  ASSERT_TRUE(t.CallerSees("You can play any grid between"));
  t.caller.SetCarrier(false);
  t.m.RunToEnd(30);
  ASSERT_TRUE(t.m.Ended());
  EXPECT_EQ(t.m.ExitCode(), 0);
  std::string log = t.Log();
  EXPECT_TRUE(log.find("Carrier Dropped, returning to BBS.") != std::string::npos ||
              log.find("Aborted Port!") != std::string::npos)
      << log;
}

INSTANTIATE_TEST_SUITE_P(Int14, OverEachDriver, ::testing::ValuesIn(devices),
                         [](const auto& info) { return std::string(info.param.Name); });

// A machine without the board driver the door asks for: the port cannot be opened.
TEST(Int14CallWithoutService, TheDoorEndsWithItsOwnMessage) {
  Int14Call t;
  t.Prepare();
  t.Begin(Device{"none", DeviceDigi14, [] {}, 0});
  t.m.RunToEnd(30);
  ASSERT_TRUE(t.m.Ended());
  EXPECT_EQ(t.m.ExitCode(), 0);
  EXPECT_NE(t.Log().find("Async Structure was NOT initialized properly!"), std::string::npos);
}

}  // namespace
