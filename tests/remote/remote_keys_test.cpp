// The caller's keys through the UART: a lone ESC, ESC before another key, the arrow keys with
// their short waits, measured in ticks of the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/call/port_open.h"
#include "door/io/key_input.h"
#include "door/serial/port_driver.h"
#include "door/startup.h"
#include "door/state/door_state.h"
#include "tests/support/remote_call.h"

using door::Door;
using door::DoorStartup;
using door::GetKey;
using door::OpenPort;
using door::PortLayerStartup;
using door::UtilityStartup;

namespace {

std::vector<int> Keys;

void ReadKeys() {
  UtilityStartup();
  PortLayerStartup();
  DoorStartup();
  Door.PortNumber = 1;
  OpenPort();
  for (;;) Keys.push_back(GetKey());
}

constexpr double Tick = 86400.0 / 1573040;  // seconds

// The caller sends bytes, then the clock moves on by some ticks; the keys read so far follow.
struct Step {
  std::string Bytes;
  int Ticks;
  std::vector<int> KeysSoFar;
};

struct KeyCase {
  const char* Name;
  std::vector<Step> Steps;
};

std::ostream& operator<<(std::ostream& o, const KeyCase& c) { return o << c.Name; }

class RemoteKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(RemoteKeys, Arrive) {
  sim::Machine m;
  sim::TempDir d;
  sim::MountDrive('D', d);
  sim::PutProgram("D:\\SLX\\SLX");
  sim::Caller caller;
  m.Wire(1, &caller);
  // Half a tick after a tick began, so that moving on by n ticks passes n tick boundaries.
  m.SetClock(2026, 1, 1, 12, 0, 0, 27000);
  Keys.clear();
  m.Start(ReadKeys);
  int step = 0;
  for (const Step& s : GetParam().Steps) {
    caller.Write(s.Bytes);
    m.RunUntilIdle();
    if (s.Ticks) m.Advance(s.Ticks * Tick);
    EXPECT_EQ(Keys, s.KeysSoFar) << "after step " << step;
    ++step;
  }
  EXPECT_FALSE(m.Ended());
}

INSTANTIATE_TEST_SUITE_P(
    Caller, RemoteKeys,
    ::testing::Values(
        KeyCase{"a_lone_ESC_after_two_ticks", {{"\x1b", 1, {}}, {"", 2, {27}}, {"q", 0, {27, 'q'}}}},
        KeyCase{"ESC_then_a_key_within_two_ticks_is_that_key", {{"\x1b", 1, {}}, {"x", 0, {'x'}}}},
        KeyCase{"ESC_bracket_then_nothing_for_five_ticks_is_ESC",
                {{"\x1b[", 4, {}}, {"", 2, {27}}, {"q", 0, {27, 'q'}}}},
        KeyCase{"ESC_bracket_then_a_late_letter_is_two_keys", {{"\x1b[", 6, {27}}, {"A", 0, {27, 'A'}}}},
        KeyCase{"the_arrows", {{"\x1b[A\x1b[B\x1b[C\x1b[D", 0, {0, 'H', 0, 'P', 0, 'M', 0, 'K'}}}},
        KeyCase{"the_arrows_in_lower_case", {{"\x1b[a\x1b[b\x1b[c\x1b[d", 0, {0, 'H', 0, 'P', 0, 'M', 0, 'K'}}}},
        KeyCase{"ESC_bracket_and_another_letter_is_that_letter", {{"\x1b[Zq", 0, {'Z', 'q'}}}},
        KeyCase{"an_arrow_split_across_the_waits", {{"\x1b", 1, {}}, {"[", 4, {}}, {"C", 0, {0, 'M'}}}}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
