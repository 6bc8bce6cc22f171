// The door state: everything the door library knows about the current call, one record for
// the whole run, with its start-up values and the operations that change it.
#pragma once
#include <cstdint>
#include <string_view>

#include "door/util/text.h"
#include "door/util/timers.h"
#include "pc/counted_string.h"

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
void SetStatusPage(uint8_t page);
uint8_t GetStatusPage();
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

// The door library's start-up and the door state's initialisation.
void DoorStartup();
void DoorStateInit();
