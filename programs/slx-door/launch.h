// slx-door: runs the program for a call that a BBS hands over with a drop file. It reads the
// drop file, finds the caller's record in the door's PLAYER.DAT by name, writes the program's
// info file into a directory of the call's node beside the door's files (DOOR/SLXNODE<n>, so
// that callers on several nodes at once each have their own), sets the machine settings and
// becomes the program. A caller without a record is told so on the line and not let in,
// unless the sysop lets such callers in as guests (--guest N: grids 1 to N); a guest call may
// also come without a drop file (a telnet port or web page of SLX's own), on a node of its own
// (DOOR/SLXGUEST<n>).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "programs/slx-door/drop_file.h"
#include "programs/slx-door/info_file_writer.h"

namespace launcher {

// The launcher's options, from its settings file and its command line.
struct Options {
  std::string DropFile;
  std::string DoorDir;  // empty: the drop file's directory
  std::string Sysop;    // empty: DOOR.SYS's sysop, else "Sysop"
  std::string Bbs;
  std::string Line;  // the caller's line whatever the drop file says ("stdio", "tcp:...")
  std::string Consoles;  // the directory the call's console is published in (SLX_CONSOLES)
  bool Alias = false;
  bool Utf8 = false;
  bool Detect = false;
  bool NoTelnet = false;
  bool Help = false;
  uint32_t Guest = 0;  // the grids a caller without a record may replay; 0: no guests
  // A call without a drop file (a guest's): the caller's name (empty: "Guest"), minutes (0: the
  // default) and node (0: the first free one).
  std::string Name;
  uint32_t Minutes = 0;
  uint32_t Node = 0;
};

// A guest call without a drop file gets an hour.
constexpr uint32_t GuestMinutesDefault = 60;

// The settings file beside the launcher: one option a line, "sysop = Jane Doe" or "alias",
// "#" starting a comment line. False with the reason.
constexpr const char* SettingsFileName = "slx-door.conf";
bool ReadSettingsFile(std::string_view text, Options& o, std::string& error);
// The command line after the settings file: its options win.
bool ReadCommandLine(int argc, const char* const* argv, Options& o, std::string& error);

// What the launcher has worked out for a call before anything is started.
struct Call {
  std::string DropPath;  // as found; empty for a call without a drop file
  DropFile Drop;         // for a call without one, what the options say
  std::string DoorDir;   // absolute, links resolved
  std::string NodeDir;   // DoorDir/SLXNODE<n> (a call without a drop file: set when taken)
  int Port = 0;          // 0: a local call
  std::string Endpoint;  // the setting for COM Port; empty: the machine's setting as it is
  std::string Consoles;  // absolute; empty: the machine's setting as it is
  std::optional<uint16_t> Record;  // the caller's record in PLAYER.DAT
  int GuestGrids = -1;             // without a record, as a guest: the grids open; -1: no guest
  InfoFile Info;
};

// The drop file found (its name in any case) and read, the door's directory and its files
// checked, the line and the caller's record (or guest's grids) worked out. False with the
// reason.
bool PrepareCall(const Options& o, Call& call, std::string& error);

// The COM port of the call (0: local): COM1 for a line the options give or a DOOR32.SYS
// handle, DOOR.SYS's COM n.
int PortOf(const DropFile& d, const Options& o);
// The caller's name: the real name, or with the alias option the alias.
std::string CallerName(const DropFile& d, const Options& o);
// The info file of a call from the drop file, the options and the caller's record.
InfoFile InfoFileFor(const DropFile& d, const Options& o, uint16_t record);

// The path of name in dir whatever its case (the exact spelling first, else the first match
// in byte order); empty when there is none.
std::string FindAnyCase(const std::string& dir, const std::string& name);

// The whole launcher; the exit code when it does not become the program.
int RunLauncher(int argc, const char* const* argv);

}  // namespace launcher
