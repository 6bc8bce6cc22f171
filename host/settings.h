// The machine settings: the environment variables by which the sysop sets up the emulated PC.
// They are read here and nowhere else (the program itself reads no environment); each is
// read when it is wanted, so what the environment says at that moment counts.
//
//   SLX_COM<n>=<endpoint>           what COM n (1..8) is wired to (host/serial_endpoint_open.h);
//                                   unset: /dev/ttyS<n-1>; set to nothing: no UART
//   SLX_DRIVE_<letter>=<directory>  the DOS drive <letter>: is that host directory
//   SLX_FILE=<DOS path>=<host file> the DOS file of that full path is that host file, whatever
//                                   its directory holds (a guest's player file, slx-door)
//   SLX_PROGRAM_DIR=<directory>     the program's own directory (its info file is read there,
//                                   the game files in the one above); unset: where it was
//                                   started from
//   SLX_CONSOLE=none                no sysop console
//   SLX_IDLE=spin                   the host never blocks while the program polls (measuring)
//   SLX_CONSOLES=<directory>        the call's console is published there for slx-console
//                                   (host/console_server.h)
//   SLX_NODE=<n>                    the node the call is on, as the BBS numbers it, or
//                                   guest<n> for a node of slx-door's own (names its console;
//                                   1 when unset)
//   SLX_CALLER=<name>               the caller's name as the consoles' listing shows it
//
// A setting that cannot be used is said on stderr in one line naming the setting, its value
// and the reason; the program then runs as it would without it.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace host {

std::string ComSettingName(int com);  // "SLX_COM1"
// The setting of COM n, or /dev/ttyS<n-1> when it is unset.
std::string ComSetting(int com);
bool ComSettingGiven(int com);

std::string DriveSettingName(char letter);  // "SLX_DRIVE_D"
// The host directory of a drive; none when unset (set to nothing: no such drive).
std::optional<std::string> DriveSetting(char letter);

constexpr const char* FileSettingName = "SLX_FILE";
std::optional<std::string> FileSetting();  // none when unset

constexpr const char* ProgramDirSettingName = "SLX_PROGRAM_DIR";
std::string ProgramDirSetting();  // empty when unset

constexpr const char* ConsoleSettingName = "SLX_CONSOLE";
// SLX_CONSOLE=none: no sysop console. Another value is said and taken as unset.
bool NoConsoleSetting();

constexpr const char* IdleSettingName = "SLX_IDLE";
// SLX_IDLE=spin. Another value is said and taken as unset.
bool SpinWhenIdleSetting();

constexpr const char* ConsolesSettingName = "SLX_CONSOLES";
std::string ConsolesSetting();  // empty when unset
constexpr const char* NodeSettingName = "SLX_NODE";
std::string NodeSetting();  // empty when unset
constexpr const char* CallerSettingName = "SLX_CALLER";
std::string CallerSetting();  // empty when unset

// Says what is wrong with a setting: "SLX_COM1: unknown endpoint "tpc:127.0.0.1:9"". The
// reason names the value through Quoted. The line goes to the host's messages (shown at once,
// or after the sysop's console has been handed back), or to stderr without a host.
void SettingError(std::string_view name, std::string_view reason);
// A value in double quotes, with control characters (C0, DEL and C1, host/terminal_text.h)
// written as \xNN, byte by byte, so that they cannot act on the terminal that shows the message.
std::string Quoted(std::string_view value);

}  // namespace host
