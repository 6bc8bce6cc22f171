/*
 * Checks the state the door keeps for a call: names, colours, output routing, time left, the
 * scrambled default text, the start-up values and the exit step. That state is global (Door,
 * BuiltInDefaultText and several variables of pc), so each test makes a sim::Machine before it
 * touches any of it. Values go in through the setters or DoorStateInit and are read back through
 * the getters or straight from Door. What DoorStateInit depends on, such as the clock, the default
 * text and the sharing flag, has to be set before it is called.
 */
#include <gtest/gtest.h>

#include <string>

#include "door/call/exit_handling.h"
#include "door/state/door_state.h"
#include "pc/dos/dos_files.h"
#include "pc/dos/dos_services.h"
#include "pc/files/file_io.h"
#include "pc/runtime/runtime.h"
#include "sim/machine.h"

using door::Both;
using door::BuiltInDefaultText;
using door::Door;
using door::DoorExit;
using door::DoorStateInit;
using door::GetHandle;
using door::GetProgramName;
using door::GetProgramVersion;
using door::GetSysopFirstName;
using door::GetSysopFullName;
using door::GetSysopLastName;
using door::GetUserFirstName;
using door::GetUserFullName;
using door::GetUserLastName;
using door::InstallDoorExit;
using door::IsDoorOpen;
using door::IsLocal;
using door::IsLogging;
using door::JoinName;
using door::LocalOnly;
using door::ScrambleText;
using door::SecondsLeft;
using door::SetDoorOpen;
using door::SetFieldColours;
using door::SetHandle;
using door::SetLocalMode;
using door::SetStatusColours;
using door::SetTimeLeftMinutes;
using door::SetTimeLeftSeconds;
using door::SetUserFirstName;
using door::SetUserLastName;
using door::SourceNone;
using door::SplitName;

namespace {

// Only the first separator divides; later ones are dropped from the last name, so "mary ann smith"
// gives "Mary" and "Annsmith". With an empty first name the joining blank stays (" Smith"), with
// an empty last name there is none ("Cher").
TEST(DoorState, SplitNameDividesAtTheFirstSeparatorAndProperCases) {
  sim::Machine m;
  struct Case {
    std::string Text;
    char Which;
    std::string First, Last, Full;
  } cases[] = {
      {"mary ann smith", 'U', "Mary", "Annsmith", "Mary Annsmith"},
      {"JOHN SYSOP", 's', "John", "Sysop", "John Sysop"},
      {"", 'U', "", "", ""},
      {" smith", 'U', "", "Smith", " Smith"},
      {"cher", 'S', "Cher", "", "Cher"},
      {"o'neil mc-coy", 'u', "O'neil", "Mc-coy", "O'neil Mc-coy"},
  };
  for (const Case& c : cases) {
    SplitName(c.Text, ' ', c.Which);
    // The letter picks the sysop's or the caller's fields, in either case.
    bool sysop = c.Which == 'S' || c.Which == 's';
    EXPECT_EQ(sysop ? GetSysopFirstName().Str() : GetUserFirstName().Str(), c.First) << c.Text;
    EXPECT_EQ(sysop ? GetSysopLastName().Str() : GetUserLastName().Str(), c.Last) << c.Text;
    EXPECT_EQ(sysop ? GetSysopFullName().Str() : GetUserFullName().Str(), c.Full) << c.Text;
  }
  // A known name goes in first, so that a store made by mistake would show.
  SetUserFirstName("keep");
  SplitName("other name", ' ', 'X');  // neither sysop nor caller: nothing stored
  EXPECT_EQ(GetUserFirstName(), "Keep");
}

TEST(DoorState, NamesAreCutToTheirFields) {
  sim::Machine m;
  SetUserFirstName(std::string(50, 'a'));
  SetUserLastName(std::string(50, 'b'));
  EXPECT_EQ(GetUserFirstName(), "A" + std::string(39, 'a'));
  EXPECT_EQ(GetUserLastName().Length(), 40);
  // The full name is cut as well: 40 + 1 + 40 characters make 81, one more than the 80 it holds,
  // so the last b is lost.
  EXPECT_EQ(GetUserFullName(), "A" + std::string(39, 'a') + " B" + std::string(38, 'b'));
  SetHandle("THE HANDLE");
  // A handle gets one capital at its start, not one for each word as a full name does.
  EXPECT_EQ(GetHandle(), "The handle");
  // A last name of blanks alone counts as empty, so no joining blank is left at the end.
  EXPECT_EQ(JoinName("Ann", "   "), "Ann");
  EXPECT_EQ(JoinName("  ", ""), "");
}

TEST(DoorState, ColourSettersIgnoreValuesAbove15) {
  sim::Machine m;
  SetStatusColours(1, 2, 3, 4);
  // Each argument is judged by itself: 16 is refused and the foreground stays 1, while 3, 15 and
  // 14 are taken.
  SetStatusColours(16, 3, 15, 14);
  EXPECT_EQ(Door.StatusForeground, 1);
  EXPECT_EQ(Door.StatusBackground, 3);
  EXPECT_EQ(Door.StatusNameColour, 15);
  EXPECT_EQ(Door.StatusTimeColour, 14);
  SetFieldColours(20, 2, 99, '#');
  // 20 and 99 are refused, so 7 and 15 are the colours held before the call.
  EXPECT_EQ(Door.FieldForeground, 7);
  EXPECT_EQ(Door.FieldBackground, 2);
  EXPECT_EQ(Door.FieldDoneColour, 15);
  EXPECT_EQ(Door.FieldFillChar, '#');
}

TEST(DoorState, LocalModeAndDoorOpenSetTheRouting) {
  sim::Machine m;
  SetLocalMode(false);
  EXPECT_EQ(Door.OutputRouting, Both);
  SetLocalMode(true);
  EXPECT_EQ(Door.OutputRouting, LocalOnly);
  // Opening the door sends output to both sides even though local mode was set just before, so the
  // order of these two calls decides the routing.
  SetDoorOpen(true);
  EXPECT_TRUE(IsDoorOpen());
  EXPECT_EQ(Door.StatusPage, 255);
  EXPECT_EQ(Door.OutputRouting, Both);
  SetDoorOpen(false);
  EXPECT_EQ(Door.OutputRouting, LocalOnly);
}

TEST(DoorState, TimeLeft) {
  sim::Machine m;
  m.SetTickCount(1000);
  SetTimeLeftMinutes(120);
  EXPECT_EQ(SecondsLeft(), 7200);
  // A negative time counts as none left: the timer has expired at once and the remainder reads 0,
  // not -5.
  SetTimeLeftSeconds(-5);
  EXPECT_EQ(SecondsLeft(), 0);
  EXPECT_TRUE(TimerExpired(Door.TimeLeftTimer));
}

TEST(Scramble, TheDefaultTextIsHeldScrambledAndUnscramblesToNewcomer) {
  sim::Machine m;
  // The loop below reads characters 1 to 8, so the length has to be right first.
  ASSERT_EQ(BuiltInDefaultText.Length(), 8);
  EXPECT_NE(BuiltInDefaultText, "Newcomer");
  for (int i = 1; i <= 8; ++i) EXPECT_GE(uint8_t(BuiltInDefaultText[i]), 0x80) << i;
  // A known seed shows that scrambling leaves the program's random sequence where it was.
  pc::RandSeed = 12345;
  ScrambleText(BuiltInDefaultText);
  EXPECT_EQ(BuiltInDefaultText, "Newcomer");
  EXPECT_EQ(pc::RandSeed, 12345u);
}

TEST(Scramble, TwiceGivesTheTextBack) {
  sim::Machine m;
  for (const char* s : {"", "a", "Hello, world", "\x80\xff\x01"}) {
    pc::CountedString<40> t(s);
    ScrambleText(t);
    // An empty text has nothing to change, so it equals itself even when scrambled.
    if (*s) {
      EXPECT_NE(t, s);
    }
    // The same call scrambles and unscrambles, in place, so callers must keep track of which form
    // a text is in.
    ScrambleText(t);
    EXPECT_EQ(t, s);
  }
}

TEST(DoorState, InitGivesTheStartUpValues) {
  sim::Machine m;
  m.SetClock(2026, 3, 7, 9, 30, 0);  // a Saturday
  ScrambleText(BuiltInDefaultText);  // as the utilities' start-up does
  // Values other than the defaults, to show that DoorStateInit overwrites them.
  Door.PortNumber = 9;
  Door.ProgramName = "Other";
  DoorStateInit();
  EXPECT_TRUE(IsLocal());
  EXPECT_FALSE(IsDoorOpen());
  // Start-up leaves the routing at Both although the mode is local; SetLocalMode(true) would have
  // made it LocalOnly.
  EXPECT_EQ(Door.OutputRouting, Both);
  EXPECT_EQ(Door.StatusPage, 0);
  EXPECT_EQ(Door.InputSource, SourceNone);
  EXPECT_EQ(GetHandle(), "Newcomer");
  EXPECT_EQ(GetUserFullName(), "Newcomer");
  EXPECT_EQ(GetSysopFullName(), "Newcomer");
  EXPECT_EQ(GetUserLastName(), "");
  EXPECT_EQ(Door.PortNumber, 1);
  EXPECT_EQ(GetProgramName(), "Gantry");
  EXPECT_EQ(GetProgramVersion(), "7.0");
  EXPECT_FALSE(IsLogging());
  EXPECT_EQ(SecondsLeft(), 7200);
  EXPECT_EQ(Door.StartDate.Year, 2026);
  EXPECT_EQ(Door.StartDate.Month, 3);
  EXPECT_EQ(Door.StartDate.Day, 7);
  // Days of the week count from Sunday as 0, so Saturday is 6.
  EXPECT_EQ(Door.StartDate.DayOfWeek, 6);
  EXPECT_EQ(Door.StatusForeground, 11);
  EXPECT_EQ(Door.FieldBackground, 1);
  EXPECT_FALSE(Door.SharePresent);
  EXPECT_EQ(pc::FileMode, pc::OpenRead);
}

TEST(DoorState, WithFileSharingRecordFilesAreOpenedDenyNone) {
  sim::Machine m;
  // Set before DoorStateInit, which takes SharePresent and the file mode from it.
  pc::ShareInstalled = true;
  DoorStateInit();
  EXPECT_TRUE(Door.SharePresent);
  EXPECT_EQ(pc::FileMode, pc::OpenRead | pc::ShareDenyNone);
}

// Does nothing; its address serves as the exit procedure that was there before the door's.
void Chained() {}

TEST(ExitHandling, TheDoorsStepGoesFirstAndPutsTheChainBack) {
  sim::Machine m;
  pc::ExitProc = Chained;
  InstallDoorExit();
  EXPECT_EQ(pc::ExitProc, DoorExit);
  SetDoorOpen(true);
  // Called directly, so the test can look at the state afterwards: the earlier procedure is back
  // in ExitProc and the door is closed.
  DoorExit();
  EXPECT_EQ(pc::ExitProc, Chained);
  EXPECT_FALSE(IsDoorOpen());
  EXPECT_EQ(Door.OutputRouting, LocalOnly);
}

}  // namespace
