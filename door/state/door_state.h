// The door state: everything the door library knows about the current call, one record for
// the whole run, with its start-up values and the operations that change it.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "door/serial/port_driver.h"
#include "door/util/text.h"
#include "door/util/timers.h"
#include "pc/runtime/counted_string.h"
#include "pc/runtime/runtime.h"

namespace door {

// Where text output goes.
enum OutputRoutingValue : uint8_t { Both = 0, LocalOnly = 1, RemoteOnly = 2 };
// Where the key that KeyReady found comes from.
enum InputSourceValue : uint8_t { SourceLocal = 0, SourceRemote = 1, SourceNone = 2 };

struct DateWords {
  uint16_t Year = 0, Month = 0, Day = 0, DayOfWeek = 0;
};

struct DoorState {
  // Names and places.
  pc::CountedString<40> Handle;
  pc::CountedString<40> SysopFirstName;
  pc::CountedString<40> SysopLastName;
  pc::CountedString<80> SysopFullName;
  pc::CountedString<40> UserFirstName;
  pc::CountedString<40> UserLastName;
  pc::CountedString<80> UserFullName;
  pc::CountedString<50> BbsName;
  uint8_t NodeNumber = 1;
  pc::CountedString<60> ProgramName = "Gantry";
  pc::CountedString<10> ProgramVersion = "7.0";
  pc::CountedString<79> LogFileName;
  DateWords StartDate;

  // Connection.
  uint8_t PortNumber = 1;
  uint8_t PortIndex = 0;
  uint8_t IrqOverride = 0;
  uint8_t DeviceType = 1;  // the UART
  int32_t ConnectSpeed = 0;
  int32_t PortSpeed = 0;
  uint8_t GraphicsMode = 1;
  uint8_t ScreenRows = 25;

  // Time.
  int32_t TimeLimit = 120;     // minutes
  int32_t MaxTimeLimit = 120;  // minutes
  TickTimer TimeLeftTimer;
  int32_t InactivitySeconds = 180;

  // Flags and routing.
  bool LocalMode = true;
  bool DoorOpen = false;
  uint8_t OutputRouting = Both;
  uint8_t InputSource = SourceNone;
  pc::CountedString<50> TypeAhead;
  bool StatusLineEnabled = true;
  uint8_t StatusPage = 0;
  bool DirectVideo = false;
  bool RipCheck = false;
  bool MaxCheck = false;
  int32_t RipVersion = 0;
  int32_t MaxVersion = 0;
  bool ShowBanner = true;
  bool KeyFilter = false;
  char FilterSubstitute = '.';
  bool SharePresent = false;
  uint8_t ExitScreenMode = 0;

  // Colours and margins.
  uint8_t Foreground = 7;
  uint8_t Background = 0;
  uint8_t StatusForeground = 11;
  uint8_t StatusBackground = 5;
  uint8_t StatusNameColour = 15;
  uint8_t StatusTimeColour = 14;
  uint8_t FieldForeground = 7;
  uint8_t FieldBackground = 1;
  uint8_t FieldDoneColour = 15;
  char FieldFillChar = ' ';
  uint8_t LeftMargin = 1;
  uint8_t RightMargin = 80;
};

extern DoorState Door;
// The door's open port; none in a local run and before opening.
extern PortHandle DoorPort;

// The built-in default text the names start with: held scrambled, made readable by the
// utilities' start-up.
extern pc::CountedString<8> BuiltInDefaultText;

// Scrambles or unscrambles a text in place (the same operation does both): each character
// is XORed with 128 + a number 0..127 of the pseudo-random generator seeded with the
// text's length. The generator's seed is kept as it was.
template <int N>
void ScrambleText(pc::CountedString<N>& text) {
  uint32_t seed = pc::RandSeed;
  pc::RandSeed = uint32_t(text.Length());
  for (int i = 1; i <= text.Length(); ++i) text[i] = char(uint8_t(text[i]) ^ uint8_t(pc::Random(128) + 128));
  pc::RandSeed = seed;
}

// The scrambled form of an 8-character text, made when the program is built with the
// same generator (the run time's 32-bit linear congruential generator).
constexpr std::array<char, 8> ScrambledAtBuild(std::string_view text) {
  std::array<char, 8> out{};
  uint32_t seed = 8;
  for (size_t i = 0; i < 8; ++i) {
    seed = seed * 0x08088405u + 1;
    uint32_t r = uint32_t((uint64_t(seed) * 128) >> 32);
    out[i] = char(uint8_t(text[i]) ^ uint8_t(r + 128));
  }
  return out;
}

// Names. Each setter stores the text in proper case (cut to its field) and recomputes the
// full name.
void SetHandle(std::string_view text);
void SetSysopFirstName(std::string_view text);
void SetSysopLastName(std::string_view text);
void SetUserFirstName(std::string_view text);
void SetUserLastName(std::string_view text);
pc::CountedString<40> GetHandle();
pc::CountedString<40> GetSysopFirstName();
pc::CountedString<40> GetSysopLastName();
pc::CountedString<80> GetSysopFullName();
pc::CountedString<40> GetUserFirstName();
pc::CountedString<40> GetUserLastName();
pc::CountedString<80> GetUserFullName();
// Splits a full name at the first separator into first and last name (every separator is
// dropped; letters upper-cased) and stores them for "S" (sysop) or "U" (caller), either case.
void SplitName(std::string_view text, char separator, char which);
// First name, a space when there is a last name, the last name; trailing spaces removed.
String255 JoinName(std::string_view first, std::string_view last);

void SetLocalMode(bool v);
bool IsLocal();
void SetDoorOpen(bool v);
bool IsDoorOpen();
void SetProgramName(std::string_view text);
pc::CountedString<60> GetProgramName();
void SetProgramVersion(std::string_view text);
pc::CountedString<10> GetProgramVersion();
bool IsLogging();
void SetTimeLeftSeconds(int32_t seconds);
void SetTimeLeftMinutes(int32_t minutes);
int32_t SecondsLeft();
void GetCurrentColours(uint8_t& background, uint8_t& foreground);
// Colours above 15 leave their field unchanged.
void SetStatusColours(uint8_t text, uint8_t background, uint8_t name, uint8_t time);
void SetFieldColours(uint8_t text, uint8_t background, uint8_t done, char fill);
void ResetMargins();
void SyncDirectVideo();

// The door state's start-up values (DoorStartup runs it).
void DoorStateInit();

}  // namespace door
