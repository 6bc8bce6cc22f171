// Key input: keys from the local keyboard and from the caller (through a test driver in the
// port table), extended keys as 0 and the scan code from both, the caller's arrow keys, the
// type-ahead queue, and the ways a wait ends the call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/io/key_input.h"
#include "door/state/door_state.h"
#include "pc/runtime/runtime.h"
#include "sim/machine.h"
#include "sim/screen.h"
#include "tests/support/door_test_port.h"

using door::Door;
using door::GetKey;
using door::KeyReady;
using door::PortAborted;
using door::SetTimeLeftMinutes;
using door::SourceNone;
using door::SourceRemote;

namespace {

std::vector<int> keys;
int wanted;

// Reads keys until it has the number wanted.
void ReadKeys() {
  while (int(keys.size()) < wanted) keys.push_back(GetKey());
  pc::Halt(0);
}

std::vector<int> Collect(sim::Machine& m, int count, void (*script)(sim::Machine&)) {
  keys.clear();
  wanted = count;
  m.Start(ReadKeys);
  script(m);
  m.RunToEnd(1);
  return keys;
}

bool ScreenShows(const std::string& text) { return sim::ScreenDump().find(text) != std::string::npos; }

TEST(LocalKeys, CharactersAndExtendedKeys) {
  sim::Machine m;
  auto got = Collect(m, 7, [](sim::Machine& m) {
    m.Type("a\r");
    m.Press(sim::Up);
    m.Press(sim::F1);  // before the door is open no sysop key is taken
    m.Type("\x1b");
  });
  EXPECT_EQ(got, (std::vector<int>{'a', 13, 0, 72, 0, 59, 27}));
}

TEST(LocalKeys, ExtendedKeysOfAnOpenDoorReachTheProgram) {
  sim::Machine m;
  Door.DoorOpen = true;  // local call, door open
  SetTimeLeftMinutes(120);
  auto got = Collect(m, 4, [](sim::Machine& m) {
    m.Press(sim::Left);
    m.Press(sim::PgDn);
  });
  EXPECT_EQ(got, (std::vector<int>{0, 75, 0, 81}));
}

TEST(LocalKeys, TypeAheadComesFirst) {
  sim::Machine m;
  Door.TypeAhead = "xy";
  auto got = Collect(m, 3, [](sim::Machine& m) { m.Type("z"); });
  EXPECT_EQ(got, (std::vector<int>{'x', 'y', 'z'}));
}

TEST(LocalKeys, LocalModeNeverReadsThePortNorTimesOut) {
  sim::Machine m;
  testport::Install();
  testport::CallerTypes("r");
  testport::Carrier = false;
  keys.clear();
  wanted = 1;
  m.Start(ReadKeys);
  m.Advance(600);  // far beyond the inactivity limit
  EXPECT_FALSE(m.Ended());
  m.Type("l");
  m.RunToEnd(1);
  EXPECT_EQ(keys, (std::vector<int>{'l'}));
  EXPECT_EQ(testport::Incoming.size(), 1u);
}

TEST(RemoteKeys, ArrowKeysBecomeExtendedKeys) {
  sim::Machine m;
  testport::OpenRemoteCall();
  auto got = Collect(m, 9, [](sim::Machine& m) {
    testport::CallerTypes("\x1b[A\x1b[b\x1b[C\x1b[Dq");
    m.RunUntilIdle();
  });
  EXPECT_EQ(got, (std::vector<int>{0, 'H', 0, 'P', 0, 'M', 0, 'K', 'q'}));
}

TEST(RemoteKeys, LoneEscapeAndBrokenSequences) {
  struct Case {
    std::string Bytes;
    std::vector<int> Keys;
  } cases[] = {
      {"\x1b", {27}},        // nothing follows within 2 ticks
      {"\x1bx", {'x'}},      // the ESC is dropped
      {"\x1b[", {27}},       // nothing follows within 5 ticks: ESC, the "[" dropped
      {"\x1b[Z", {'Z'}},     // not an arrow
  };
  for (const Case& c : cases) {
    sim::Machine m;
    testport::OpenRemoteCall();
    keys.clear();
    wanted = int(c.Keys.size()) + 1;
    m.Start(ReadKeys);
    testport::CallerTypes(c.Bytes);
    m.RunUntilIdle();
    m.Advance(1);  // the short waits run out
    testport::CallerTypes("n");  // the call goes on: the next key is read normally
    m.RunToEnd(1);
    std::vector<int> expect = c.Keys;
    expect.push_back('n');
    EXPECT_EQ(keys, expect);
    EXPECT_EQ(m.ExitCode(), 0);
  }
}

TEST(RemoteKeys, TheSysopsKeyIsTakenFirst) {
  sim::Machine m;
  testport::OpenRemoteCall();
  auto got = Collect(m, 2, [](sim::Machine& m) {
    testport::CallerTypes("r");
    m.Type("l");
  });
  EXPECT_EQ(got, (std::vector<int>{'l', 'r'}));
}

TEST(RemoteKeys, InactivityEndsTheCall) {
  sim::Machine m;
  testport::OpenRemoteCall();
  keys.clear();
  wanted = 2;
  m.Start(ReadKeys);
  m.Advance(170);
  EXPECT_FALSE(m.Ended());
  m.Type("k");  // a key restarts the timer
  m.RunUntilIdle();
  m.Advance(170);
  EXPECT_FALSE(m.Ended());
  m.Advance(20);
  ASSERT_TRUE(m.Ended());
  EXPECT_EQ(keys, (std::vector<int>{'k'}));
  EXPECT_TRUE(ScreenShows("Keyboard Timeout!")) << sim::ScreenDump();
}

TEST(RemoteKeys, LostCarrierWhileWaitingEndsTheCall) {
  sim::Machine m;
  testport::OpenRemoteCall();
  keys.clear();
  wanted = 1;
  m.Start(ReadKeys);
  EXPECT_FALSE(m.Ended());
  testport::Carrier = false;
  m.RunToEnd(10);  // the message stays for its pause of 3 seconds
  ASSERT_TRUE(m.Ended());
  EXPECT_TRUE(ScreenShows("Aborted Port!"));
}

TEST(RemoteKeys, APortErrorWithAKeyReadyEndsTheCall) {
  sim::Machine m;
  testport::OpenRemoteCall();
  keys.clear();
  wanted = 3;
  testport::ReceiveError = 12901;  // an overrun reported with the byte
  testport::CallerTypes("ab");
  m.Start(ReadKeys);
  m.RunToEnd(10);  // the message stays for its pause of 5 seconds
  ASSERT_TRUE(m.Ended());
  EXPECT_EQ(keys, (std::vector<int>{'a'}));
  EXPECT_TRUE(ScreenShows("**** Async Error :12901"));
}

TEST(RemoteKeys, KeyReadySaysWhereTheKeyIs) {
  sim::Machine m;
  testport::OpenRemoteCall();
  EXPECT_FALSE(KeyReady());
  EXPECT_EQ(Door.InputSource, SourceNone);
  testport::CallerTypes("r");
  EXPECT_TRUE(KeyReady());
  EXPECT_EQ(Door.InputSource, SourceRemote);
  Door.TypeAhead = "q";
  EXPECT_TRUE(KeyReady());  // queued: the source is left as it was
  EXPECT_EQ(Door.InputSource, SourceRemote);
  EXPECT_FALSE(PortAborted());
  testport::Carrier = false;
  EXPECT_TRUE(PortAborted());
  Door.LocalMode = true;
  EXPECT_FALSE(PortAborted());
}

}  // namespace
