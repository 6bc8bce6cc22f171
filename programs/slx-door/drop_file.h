// The drop files a BBS writes for a door, as the launcher reads them: DOOR32.SYS (11 lines, for
// doors on an inherited socket or serial handle) and DOOR.SYS (the common 52-line form, of
// which the first 31 lines are the original). Only what the program needs is taken.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace launcher {

enum class DropFormat { Door32, DoorSys };

// How the caller is connected, as the drop file says.
enum class DropLine {
  Local,      // the sysop at the console (DOOR32.SYS comm type 0, DOOR.SYS COM0:)
  Serial,     // DOOR32.SYS comm type 1: an inherited tty, Handle
  Telnet,     // DOOR32.SYS comm type 2: an inherited socket speaking telnet, Handle
  ComPort,    // DOOR.SYS: COM n, ComPort
};

struct DropFile {
  DropFormat Format = DropFormat::Door32;
  DropLine Line = DropLine::Local;
  int Handle = -1;   // DOOR32.SYS: the inherited descriptor
  int ComPort = 0;   // DOOR.SYS: COM n
  uint32_t ConnectSpeed = 0;
  uint32_t PortSpeed = 0;  // DOOR.SYS's DTE rate; DOOR32.SYS has one speed for both
  std::string RealName;
  std::string Alias;      // read only when asked for
  std::string SysopName;  // DOOR.SYS line 35 when the file has it; DOOR32.SYS has none
  uint32_t MinutesLeft = 0;
  int Graphics = 0;  // as the info file has it: 0 ASCII, 1 ANSI, 3 RIP, 4 MAX
  int Node = 1;
};

// The format a drop file's name says, whatever its case ("door32.sys", "DOOR.SYS"); false for
// any other name.
bool DropFormatOf(std::string_view fileName, DropFormat& format);

// Reads a drop file's text (lines ending in CR LF or LF). withAlias: the caller's alias is
// needed too. False with the reason when a line that is needed is missing or not what the
// format says ("line 9 (the minutes left) is not a number: "abc"").
bool ReadDropFile(DropFormat format, std::string_view text, bool withAlias, DropFile& out, std::string& error);

// A text from outside as a line of ours: control characters removed, surrounding blanks
// trimmed.
std::string CleanText(std::string_view text);
// The texts are the same but for the case of ASCII letters.
bool SameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace launcher
