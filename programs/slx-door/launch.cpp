#include "programs/slx-door/launch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "door/util/text.h"
#include "game/player_file.h"
#include "host/serial_endpoint.h"
#include "host/serial_endpoint_open.h"
#include "host/settings.h"
#include "programs/slx-door/guest_record.h"
#include "programs/slx-door/node_directory.h"
#include "programs/slx-door/player_lookup.h"

using door::UpperChar;
using game::PlayerFileName;
using game::PlayerRecordSize;

namespace launcher {

namespace fs = std::filesystem;

namespace {

constexpr const char* Usage =
    "usage: slx-door [options] DROPFILE\n"
    "       slx-door --guest N --door DIR --line SETTING [options]   (a guest without a drop file)\n"
    "  DROPFILE         the BBS's DOOR32.SYS or DOOR.SYS for this call (its name in any case)\n"
    "  --door DIR       the door's directory, with GRID.DAT, PLAYER.DAT and SLX.LOG\n"
    "                   (default: the drop file's directory)\n"
    "  --alias          the caller goes by the alias (default: the real name)\n"
    "  --sysop NAME     the sysop's name (default: DOOR.SYS's, else \"Sysop\")\n"
    "  --bbs NAME       the BBS's name\n"
    "  --line SETTING   the caller's line whatever the drop file says: stdio, tcp:HOST:PORT, ...\n"
    "  --no-telnet      a DOOR32.SYS telnet socket that carries no telnet\n"
    "  --utf8           the caller's terminal takes UTF-8\n"
    "  --detect         the caller's terminal is asked which code page it takes\n"
    "  --guest N        a caller without a record in PLAYER.DAT may replay grids 1 to N\n"
    "  --name NAME      without a drop file: the caller's name (default \"Guest\")\n"
    "  --minutes N      without a drop file: the caller's minutes (default 60)\n"
    "  --node N         without a drop file: the node (default: the first free one)\n"
    "  --consoles DIR   the call's console is published in DIR for slx-console\n"
    "Options may also stand in slx-door.conf beside slx-door, one a line: \"sysop = Jane Doe\".\n";

// The program's words for a caller who has no grid to replay.
constexpr const char* NothingToReplay = "You have to complete a Grid to run this program.";

// A file of more than this is no drop file: only its beginning is read.
constexpr size_t DropFileMax = 64 * 1024;
// The longest DOS path the program builds.
constexpr size_t DosPathMax = 79;
constexpr uint32_t NodeMax = 65535;

using host::Quoted;

// The options, by the name they have on the command line (after "--") and in the settings file.
struct TextOption {
  const char* Key;
  std::string Options::*Field;
};
struct FlagOption {
  const char* Key;
  bool Options::*Field;
};
struct NumberOption {
  const char* Key;
  uint32_t Options::*Field;
  uint32_t Min, Max;
};
constexpr TextOption TextOptions[] = {{"door", &Options::DoorDir}, {"sysop", &Options::Sysop}, {"bbs", &Options::Bbs},
                                      {"line", &Options::Line},    {"name", &Options::Name},
                                      {"consoles", &Options::Consoles}};
constexpr FlagOption FlagOptions[] = {{"alias", &Options::Alias},
                                      {"utf8", &Options::Utf8},
                                      {"detect", &Options::Detect},
                                      {"no-telnet", &Options::NoTelnet},
                                      {"help", &Options::Help}};
constexpr NumberOption NumberOptions[] = {{"guest", &Options::Guest, 1, NodeMax},
                                          {"minutes", &Options::Minutes, 1, 1000000},
                                          {"node", &Options::Node, 1, NodeMax}};
// What only a call without a drop file takes.
constexpr const char* NoDropFileOptions[] = {"name", "minutes", "node"};
// What is no setting of every call: the settings file does not take it.
constexpr const char* CommandLineOnlyOptions[] = {"help"};

bool TakesValue(std::string_view key) {
  for (const TextOption& t : TextOptions)
    if (key == t.Key) return true;
  for (const NumberOption& n : NumberOptions)
    if (key == n.Key) return true;
  return false;
}

bool SetOption(Options& o, std::string_view key, const std::string* value, std::string& error) {
  for (const TextOption& t : TextOptions) {
    if (key != t.Key) continue;
    if (!value) {
      error = std::string(t.Key) + " needs a value";
      return false;
    }
    o.*t.Field = *value;
    return true;
  }
  for (const NumberOption& n : NumberOptions) {
    if (key != n.Key) continue;
    uint32_t v = 0;
    const std::string text = value ? *value : "";
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (!value || text.empty() || ec != std::errc() || end != text.data() + text.size() || v < n.Min || v > n.Max) {
      error = std::string(n.Key) + " takes a number from " + std::to_string(n.Min) + " to " + std::to_string(n.Max) +
              (value ? ": " + Quoted(text) : "");
      return false;
    }
    o.*n.Field = v;
    return true;
  }
  for (const FlagOption& f : FlagOptions) {
    if (key != f.Key) continue;
    if (value) {
      error = std::string(f.Key) + " takes no value";
      return false;
    }
    o.*f.Field = true;
    return true;
  }
  error = "unknown option " + Quoted(key);
  return false;
}

bool IsDirectory(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// In pieces: a buffer of the largest size cleared first would cost a page fault for each page of
// it at every call's start, for a file of a few records.
std::string ReadAtMost(const std::string& path, size_t max) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  char piece[65536];
  while (bytes.size() < max) {
    in.read(piece, std::streamsize(std::min(sizeof piece, max - bytes.size())));
    if (in.gcount() <= 0) break;
    bytes.append(piece, size_t(in.gcount()));
  }
  return bytes;
}


// The drop file's descriptor as the comm type says it is: a socket for telnet (type 2), a
// tty for a serial line (type 1). Anything else (a file, /dev/zero) is no caller.
bool CheckHandle(const Call& call, std::string& error) {
  const DropFile& d = call.Drop;
  const std::string which = "descriptor " + std::to_string(d.Handle) + " of " + Quoted(call.DropPath);
  struct stat st;
  if (::fstat(d.Handle, &st) != 0) {
    error = which + " is not open";
    return false;
  }
  if (d.Line == DropLine::Telnet && !S_ISSOCK(st.st_mode)) {
    error = which + " is not a socket (comm type 2 is a telnet socket)";
    return false;
  }
  if (d.Line == DropLine::Serial && !::isatty(d.Handle)) {
    error = which + " is not a tty (comm type 1 is a serial line)";
    return false;
  }
  return true;
}

// The caller's line: the COM port and, where the launcher sets it, its endpoint.
bool WorkOutLine(const Options& o, Call& call, std::string& error) {
  const DropFile& d = call.Drop;
  call.Port = PortOf(d, o);
  if (!o.Line.empty()) {
    call.Endpoint = o.Line;
  } else if (d.Line == DropLine::Serial || d.Line == DropLine::Telnet) {
    // The BBS's descriptor, inherited through the launcher into the program.
    if (!CheckHandle(call, error)) return false;
    call.Endpoint = "fd:" + std::to_string(d.Handle);
    if (d.Line == DropLine::Telnet && !o.NoTelnet) call.Endpoint += ",telnet";
  } else if (d.Line == DropLine::ComPort && !host::ComSettingGiven(call.Port)) {
    // The PC's own port by default would be /dev/ttyS<n-1>, which on many machines is the
    // system's console: what the line is has to be said.
    const std::string com = "COM" + std::to_string(call.Port);
    error = Quoted(call.DropPath) + " names " + com + ": and nothing says what it is wired to: give --line SETTING, or " +
            host::ComSettingName(call.Port) + "=/dev/ttyS" + std::to_string(call.Port - 1) + " for the serial port";
    return false;
  }
  if (call.Port == 0) return true;
  host::Endpoint e;
  std::string setting = call.Endpoint.empty() ? host::ComSetting(call.Port) : call.Endpoint;
  std::string why;
  if (!host::ParseEndpoint(setting, e, why)) {
    error = "the caller's line: " + why;
    return false;
  }
  if ((o.Utf8 && !e.Utf8) || (o.Detect && !e.Detect)) {
    call.Endpoint = setting + (o.Utf8 && !e.Utf8 ? ",utf8" : "") + (o.Detect && !e.Detect ? ",detect" : "");
  }
  return true;
}

// Tells a caller without a record why the door does not open, on the caller's line (for a
// local call, on the terminal).
bool TellCaller(const Call& call, std::string& error) {
  const std::string text = std::string("\r\n") + NothingToReplay + "\r\n";
  if (call.Port == 0) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    return true;
  }
  std::string setting = call.Endpoint.empty() ? host::ComSetting(call.Port) : call.Endpoint;
  std::string why;
  std::unique_ptr<host::EndpointLine> line = host::OpenEndpoint(setting, why);
  if (!line) {
    error = "cannot tell the caller on " + Quoted(setting) + ": " + why;
    return false;
  }
  line->Send(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return true;  // the line writes what it holds as it closes
}

std::string OwnDirectory() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  return fs::path(std::string(buf, size_t(n))).parent_path().string();
}

// The program's DOS path of a file in the node's directory names the door's directory and the
// node's: both have to leave it within DOS's length.
bool FitsDosPaths(const std::string& doorDir, const std::string& nodeName, std::string& error) {
  std::string longest = "D:\\" + fs::path(doorDir).filename().string() + "\\" + nodeName + "\\INFO.1";
  if (longest.size() <= DosPathMax) return true;
  for (char& c : longest) c = UpperChar(c);
  error = "the door's directory name is too long for the program's DOS paths (at most " + std::to_string(DosPathMax) +
          " characters; " + longest + " has " + std::to_string(longest.size()) + "): " + Quoted(doorDir);
  return false;
}

// The node's directory taken for the call. A call with a drop file is on the drop file's node;
// one without has nodes of its own (SLXGUEST<n>), so that it never takes a BBS node's, and
// without --node the first that no other call holds.
bool TakeNode(const Options& o, Call& call, NodeDirectory& node, std::string& error) {
  const bool own = call.DropPath.empty();
  const bool search = own && o.Node == 0;
  for (uint32_t n = own ? std::max<uint32_t>(o.Node, 1) : uint32_t(call.Drop.Node);; ++n) {
    const std::string name = (own ? "SLXGUEST" : "SLXNODE") + std::to_string(n);
    if (!FitsDosPaths(call.DoorDir, name, error)) return false;
    const std::string path = call.DoorDir + "/" + name;
    switch (TakeNodeDirectory(path, node, error)) {
      case NodeTaken::Taken: call.NodeDir = path; return true;
      case NodeTaken::Refused: return false;
      case NodeTaken::Busy:
        if (search && n < NodeMax) continue;
        error = "node " + std::to_string(n) + " is busy: another call holds " + Quoted(path);
        return false;
    }
  }
}

// The call's node as the consoles name it: the drop file's number, or guest<n> for a node of
// the launcher's own (SLXGUEST<n>), so that a guest's console is never a BBS node's.
std::string ConsoleNodeOf(const Call& call) {
  if (!call.DropPath.empty()) return std::to_string(call.Drop.Node);
  const std::string dir = fs::path(call.NodeDir).filename().string();
  return "guest" + dir.substr(std::string_view("SLXGUEST").size());
}

// The machine settings of the call, then the program in the launcher's place. The drives are
// the launcher's: D: is the directory above the door's, so that the program's directory is
// D:\DOOR\SLXNODE<n> and its parent the door's, whatever drives the environment had. A guest's
// PLAYER.DAT is the guest's file in the node's directory.
int BecomeProgram(const Call& call) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) ::unsetenv(host::DriveSettingName(letter).c_str());
  ::setenv(host::DriveSettingName('D').c_str(), fs::path(call.DoorDir).parent_path().c_str(), 1);
  ::setenv(host::ProgramDirSettingName, call.NodeDir.c_str(), 1);
  ::unsetenv(host::FileSettingName);
  if (call.GuestGrids >= 0) {
    const std::string players = "D:\\" + fs::path(call.DoorDir).filename().string() + "\\" + PlayerFileName;
    ::setenv(host::FileSettingName, (players + "=" + call.NodeDir + "/" + GuestFileName).c_str(), 1);
  }
  if (call.Port != 0 && !call.Endpoint.empty())
    ::setenv(host::ComSettingName(call.Port).c_str(), call.Endpoint.c_str(), 1);
  // The console, where one is published, is the node's, and the listing names the caller.
  if (!call.Consoles.empty()) ::setenv(host::ConsolesSettingName, call.Consoles.c_str(), 1);
  ::setenv(host::NodeSettingName, ConsoleNodeOf(call).c_str(), 1);
  ::setenv(host::CallerSettingName, call.Info.CallerName.c_str(), 1);
  const std::string program = OwnDirectory() + "/slx";
  ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
  std::fprintf(stderr, "slx-door: cannot start %s: %s\n", Quoted(program).c_str(), std::strerror(errno));
  return 1;
}

// The drop file found (its name in any case) and read.
bool ReadTheDropFile(const Options& o, Call& call, std::string& dropDir, std::string& error) {
  fs::path given(o.DropFile);
  dropDir = given.has_parent_path() ? given.parent_path().string() : ".";
  call.DropPath = FindAnyCase(dropDir, given.filename().string());
  if (call.DropPath.empty()) {
    error = "no drop file " + Quoted(o.DropFile);
    return false;
  }
  DropFormat format;
  std::string dropName = fs::path(call.DropPath).filename().string();
  if (!DropFormatOf(dropName, format)) {
    error = Quoted(call.DropPath) + " is neither DOOR32.SYS nor DOOR.SYS";
    return false;
  }
  std::string why;
  if (!ReadDropFile(format, ReadAtMost(call.DropPath, DropFileMax), o.Alias, call.Drop, why)) {
    error = Quoted(call.DropPath) + ": " + why;
    return false;
  }
  return true;
}

// A call without a drop file, as its options say: the caller on the line given, with ANSI.
DropFile DropFileOfOptions(const Options& o) {
  DropFile d;
  d.Line = DropLine::ComPort;
  d.ComPort = 1;
  // A socket has no speed; this is the one socket doors' drop files commonly give.
  d.ConnectSpeed = d.PortSpeed = 38400;
  d.RealName = d.Alias = o.Name.empty() ? "Guest" : o.Name;
  d.MinutesLeft = o.Minutes ? o.Minutes : GuestMinutesDefault;
  d.Graphics = 1;
  return d;
}

}  // namespace

bool ReadSettingsFile(std::string_view text, Options& o, std::string& error) {
  int number = 0;
  while (!text.empty()) {
    ++number;
    size_t end = text.find('\n');
    std::string line = CleanText(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    std::string key = CleanText(line.substr(0, eq));
    std::string value = eq == std::string::npos ? "" : CleanText(line.substr(eq + 1));
    const bool commandLineOnly = std::find(std::begin(CommandLineOnlyOptions), std::end(CommandLineOnlyOptions), key) !=
                                 std::end(CommandLineOnlyOptions);
    if (commandLineOnly) error = Quoted(key) + " is for the command line only";
    if (commandLineOnly || !SetOption(o, key, eq == std::string::npos ? nullptr : &value, error)) {
      error = std::string(SettingsFileName) + " line " + std::to_string(number) + ": " + error;
      return false;
    }
  }
  return true;
}

bool ReadCommandLine(int argc, const char* const* argv, Options& o, std::string& error) {
  std::vector<std::string> files, keys;
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (optionsEnd || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    size_t eq = arg.find('=');
    std::string key = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    std::string value;
    const std::string* given = nullptr;
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
      given = &value;
    } else if (TakesValue(key) && i + 1 < argc) {
      value = argv[++i];
      given = &value;
    }
    if (!SetOption(o, key, given, error)) return false;
    keys.push_back(key);
  }
  if (o.Help) return true;
  if (files.size() > 1) {
    error = "one drop file only";
    return false;
  }
  if (files.empty()) {
    // Only a guest comes without a drop file.
    if (o.Guest == 0) error = "no drop file given";
    return o.Guest != 0;
  }
  for (const char* k : NoDropFileOptions) {
    if (std::find(keys.begin(), keys.end(), k) != keys.end()) {
      error = std::string("--") + k + " is for a call without a drop file";
      return false;
    }
  }
  o.DropFile = files[0];
  return true;
}

std::string FindAnyCase(const std::string& dir, const std::string& name) {
  const fs::path exact = fs::path(dir) / name;
  struct stat st;
  if (::stat(exact.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return exact.string();
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string n = entry.path().filename().string();
    if (SameIgnoringCase(n, name) && entry.is_regular_file(ec)) found.push_back(n);
  }
  if (found.empty()) return {};
  return (fs::path(dir) / *std::min_element(found.begin(), found.end())).string();
}

bool PrepareCall(const Options& o, Call& call, std::string& error) {
  call = Call{};
  std::string dropDir;
  if (!o.DropFile.empty()) {
    if (!ReadTheDropFile(o, call, dropDir, error)) return false;
  } else {
    for (const auto& [value, option] : {std::pair{&o.Line, "--line SETTING"}, {&o.DoorDir, "--door DIR"}}) {
      if (value->empty()) {
        error = std::string("a call without a drop file needs ") + option;
        return false;
      }
    }
    call.Drop = DropFileOfOptions(o);
  }

  std::string door = o.DoorDir.empty() ? dropDir : o.DoorDir;
  char real[PATH_MAX];
  if (!::realpath(door.c_str(), real) || !IsDirectory(real)) {
    error = "no door directory " + Quoted(door);
    return false;
  }
  call.DoorDir = real;
  if (call.DoorDir == "/") {
    error = "the door's directory cannot be the root directory";
    return false;
  }
  // Its name becomes a component of the program's DOS paths.
  const std::string doorName = fs::path(call.DoorDir).filename().string();
  if (doorName.find_first_of("\"*+,:;<=>?[]|\\") != std::string::npos ||
      std::any_of(doorName.begin(), doorName.end(), [](char c) { return uint8_t(c) < 0x20; })) {
    error = "the door's directory name has characters DOS does not take: " + Quoted(call.DoorDir);
    return false;
  }
  const std::string grids = FindAnyCase(call.DoorDir, "GRID.DAT"), players = FindAnyCase(call.DoorDir, PlayerFileName);
  // A door that has only guests may have no players' file.
  if (grids.empty() || (players.empty() && o.Guest == 0)) {
    error = std::string("no ") + (grids.empty() ? "GRID.DAT" : PlayerFileName) + " in the door's directory " +
            Quoted(call.DoorDir);
    return false;
  }
  // The node number is the drop file's, but the directory's name is ours: the number is one.
  if (!call.DropPath.empty()) {
    const std::string node = "SLXNODE" + std::to_string(call.Drop.Node);
    if (!FitsDosPaths(call.DoorDir, node, error)) return false;
    call.NodeDir = call.DoorDir + "/" + node;
  }

  if (!WorkOutLine(o, call, error)) return false;
  if (!o.Consoles.empty()) call.Consoles = fs::absolute(o.Consoles).lexically_normal().string();

  if (!call.DropPath.empty() && !players.empty())
    call.Record = FindPlayerRecord(ReadAtMost(players, 65536 * size_t(PlayerRecordSize)), CallerName(call.Drop, o));
  if (!call.Record && o.Guest != 0) {
    struct stat st;
    const int inFile = ::stat(grids.c_str(), &st) == 0 ? GridCount(size_t(st.st_size)) : 0;
    // As many as the door has and a record can open.
    call.GuestGrids = std::min({int(o.Guest), inFile, GuestGridsMax});
  }
  call.Info = InfoFileFor(call.Drop, o, call.Record.value_or(0));
  return true;
}

int PortOf(const DropFile& d, const Options& o) {
  if (!o.Line.empty()) return 1;
  if (d.Line == DropLine::Local) return 0;
  if (d.Line == DropLine::ComPort) return d.ComPort;
  return 1;
}

std::string CallerName(const DropFile& d, const Options& o) { return o.Alias ? d.Alias : d.RealName; }

InfoFile InfoFileFor(const DropFile& d, const Options& o, uint16_t record) {
  InfoFile info;
  info.SysopName = !o.Sysop.empty() ? o.Sysop : !d.SysopName.empty() ? d.SysopName : "Sysop";
  info.CallerName = CallerName(d, o);
  info.Port = PortOf(d, o);
  info.ConnectSpeed = d.ConnectSpeed;
  info.PortSpeed = d.PortSpeed;
  info.MinutesLeft = d.MinutesLeft;
  info.Graphics = d.Graphics;
  info.BbsName = o.Bbs;
  info.PlayerRecord = record;
  return info;
}

int RunLauncher(int argc, const char* const* argv) {
  Options o;
  std::string error;
  auto fail = [&error](int code) {
    std::fprintf(stderr, "slx-door: %s\n", error.c_str());
    return code;
  };
  const std::string settings = OwnDirectory() + "/" + SettingsFileName;
  if (::access(settings.c_str(), F_OK) == 0 && !ReadSettingsFile(ReadAtMost(settings, DropFileMax), o, error))
    return fail(2);
  if (!ReadCommandLine(argc, argv, o, error)) {
    std::fprintf(stderr, "slx-door: %s\n%s", error.c_str(), Usage);
    return 2;
  }
  if (o.Help) {
    std::fputs(Usage, stdout);
    return 0;
  }
  Call call;
  if (!PrepareCall(o, call, error)) return fail(1);
  if (!call.Record && call.GuestGrids < 0) {
    std::fprintf(stderr, "slx-door: no record for %s in %s\n", Quoted(CallerName(call.Drop, o)).c_str(),
                 Quoted(FindAnyCase(call.DoorDir, PlayerFileName)).c_str());
    if (!TellCaller(call, error)) return fail(1);
    return 0;
  }
  NodeDirectory node;
  if (!TakeNode(o, call, node, error)) return fail(1);
  if (call.GuestGrids >= 0 &&
      !WriteNodeFile(node, GuestFileName, GuestRecord(CallerName(call.Drop, o), call.GuestGrids), error))
    return fail(1);
  if (!WriteNodeFile(node, "INFO.1", InfoFileText(call.Info), error)) return fail(1);
  return BecomeProgram(call);  // the node's lock goes on into the program
}

}  // namespace launcher
