#include "door/state/door_state.h"

#include "door/util/local_screen.h"
#include "door/util/multitasker.h"
#include "pc/cpu/cpu.h"
#include "pc/dos/dos_files.h"
#include "pc/files/file_io.h"
#include "pc/machine/load.h"

namespace door {

DoorState Door;
PortHandle DoorPort = nullptr;
pc::CountedString<8> BuiltInDefaultText;

namespace {
// Only the scrambled form is in the program.
constexpr std::array<char, 8> ScrambledDefaultText = ScrambledAtBuild("Newcomer");

// The default text is still scrambled after this step. It has to be unscrambled before
// DoorStateInit copies it into the names, since nothing here does that.
const pc::AtLoad reset(pc::PhaseProgram, [] {
  Door = DoorState{};
  DoorPort = nullptr;
  BuiltInDefaultText = std::string_view(ScrambledDefaultText.data(), ScrambledDefaultText.size());
});
}  // namespace

void SetHandle(std::string_view text) { Door.Handle = ProperCase(text); }

// The full name is rebuilt from both stored parts, so first and last name may be set in either
// order. Between the two calls it joins the new part to the old other one.
void SetSysopFirstName(std::string_view text) {
  Door.SysopFirstName = ProperCase(text);
  Door.SysopFullName = JoinName(Door.SysopFirstName, Door.SysopLastName);
}
void SetSysopLastName(std::string_view text) {
  Door.SysopLastName = ProperCase(text);
  Door.SysopFullName = JoinName(Door.SysopFirstName, Door.SysopLastName);
}
void SetUserFirstName(std::string_view text) {
  Door.UserFirstName = ProperCase(text);
  Door.UserFullName = JoinName(Door.UserFirstName, Door.UserLastName);
}
void SetUserLastName(std::string_view text) {
  Door.UserLastName = ProperCase(text);
  Door.UserFullName = JoinName(Door.UserFirstName, Door.UserLastName);
}

pc::CountedString<40> GetHandle() { return Door.Handle; }
pc::CountedString<40> GetSysopFirstName() { return Door.SysopFirstName; }
pc::CountedString<40> GetSysopLastName() { return Door.SysopLastName; }
pc::CountedString<80> GetSysopFullName() { return Door.SysopFullName; }
pc::CountedString<40> GetUserFirstName() { return Door.UserFirstName; }
pc::CountedString<40> GetUserLastName() { return Door.UserLastName; }
pc::CountedString<80> GetUserFullName() { return Door.UserFullName; }

// With a space as separator, "Ann van Dyk" gives ANN and VANDYK, because the later separators
// vanish as well. Without a separator everything goes to the first name, and the stored last name
// is overwritten with an empty one.
void SplitName(std::string_view text, char separator, char which) {
  String255 first, last;
  bool found = false;
  for (char c : text) {
    if (c == separator) {
      found = true;
      continue;
    }
    (found ? last : first) += UpperChar(c);
  }
  switch (UpperChar(which)) {
    case 'S':
      SetSysopFirstName(first);
      SetSysopLastName(last);
      break;
    case 'U':
      SetUserFirstName(first);
      SetUserLastName(last);
      break;
    default:
      break;
  }
}

// Characters count from 1, so r[r.Length()] is the last one; the trimming tests for an empty text
// before it looks there.
String255 JoinName(std::string_view first, std::string_view last) {
  String255 r(first);
  if (!last.empty()) {
    r += ' ';
    r += last;
  }
  while (!r.Empty() && r[r.Length()] == ' ') r.SetLength(r.Length() - 1);
  return r;
}

void SetLocalMode(bool v) {
  Door.LocalMode = v;
  Door.OutputRouting = v ? LocalOnly : Both;
}
bool IsLocal() { return Door.LocalMode; }

// Opening routes output to both sides even in a local run, so SetLocalMode has to follow it, as in
// OpenPort. Closing leaves LocalMode alone, and DoorExit relies on that to recognise a remote
// call.
void SetDoorOpen(bool v) {
  Door.DoorOpen = v;
  if (v) {
    Door.StatusPage = 255;
    Door.OutputRouting = Both;
  } else {
    Door.OutputRouting = LocalOnly;
  }
}
bool IsDoorOpen() { return Door.DoorOpen; }

void SetProgramName(std::string_view text) { Door.ProgramName = text; }
pc::CountedString<60> GetProgramName() { return Door.ProgramName; }
void SetProgramVersion(std::string_view text) { Door.ProgramVersion = text; }
pc::CountedString<10> GetProgramVersion() { return Door.ProgramVersion; }
bool IsLogging() { return !Door.LogFileName.Empty(); }

void SetTimeLeftSeconds(int32_t seconds) { StartTimer(Door.TimeLeftTimer, seconds); }
void SetTimeLeftMinutes(int32_t minutes) {
  // The product is formed unsigned, so a huge number of minutes wraps instead of being a signed
  // overflow; 120 minutes give 7200 seconds.
  SetTimeLeftSeconds(static_cast<int32_t>(static_cast<uint32_t>(minutes) * 60u));
}
int32_t SecondsLeft() { return TimerSecondsLeft(Door.TimeLeftTimer); }

void GetCurrentColours(uint8_t& background, uint8_t& foreground) {
  background = Door.Background;
  foreground = Door.Foreground;
}

void SetStatusColours(uint8_t text, uint8_t background, uint8_t name, uint8_t time) {
  if (text <= 15) Door.StatusForeground = text;
  if (background <= 15) Door.StatusBackground = background;
  if (name <= 15) Door.StatusNameColour = name;
  if (time <= 15) Door.StatusTimeColour = time;
}

void SetFieldColours(uint8_t text, uint8_t background, uint8_t done, char fill) {
  if (text <= 15) Door.FieldForeground = text;
  if (background <= 15) Door.FieldBackground = background;
  if (done <= 15) Door.FieldDoneColour = done;
  // The fill character has no range test and is replaced on each call, even when all three colours
  // are left as they were.
  Door.FieldFillChar = fill;
}

void ResetMargins() {
  Door.LeftMargin = 1;
  Door.RightMargin = 80;
}

void SyncDirectVideo() {
  if (ConsoleDirectVideo() != Door.DirectVideo) SetConsoleDirectVideo(Door.DirectVideo);
}

void DoorStateInit() {
  pc::Registers r;
  // Multiplex call 1000h asks whether SHARE is installed; AL comes back as FFh when it is.
  r.AX = 0x1000;
  pc::Intr(0x2F, r);
  bool share = r.AL() == 0xFF;
  // The record files are only ever read: they are opened for reading, shared with everyone
  // when file sharing is installed, so that read-only files and media serve as well.
  pc::FileMode = share ? (pc::OpenRead | pc::ShareDenyNone) : (pc::OpenRead | pc::ShareCompatibility);

  // A fresh record holds the other start-up values: text 7 on 0, the status and field colours,
  // the door closed in local mode with output to both, status page 0, ANSI, no input source,
  // margins 1 to 80.
  Door = DoorState{};
  // Stored only now, because the fresh record above would have wiped it.
  Door.SharePresent = share;

  r = {};
  // DOS function 2Ah returns the year in CX, month in DH, day in DL and weekday in AL. LogLine
  // takes its day and month from this date, so they stay the same past midnight.
  r.SetAH(0x2A);
  pc::Intr(0x21, r);
  Door.StartDate = {r.CX, r.DH(), r.DL(), r.AL()};

  DetectMultitasker();

  SetHandle(BuiltInDefaultText);
  SetUserFirstName(BuiltInDefaultText);
  SetUserLastName("");
  SetSysopFirstName(BuiltInDefaultText);
  SetSysopLastName("");

  CurrentAttribute = 0x07;  // the door's text colours on the local console too
  // The new record's timer has not been started yet. OpenPort starts it again from the configured
  // limit.
  SetTimeLeftMinutes(120);
}

}  // namespace door
