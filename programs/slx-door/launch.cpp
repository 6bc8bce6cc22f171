#include "programs/slx-door/launch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "game/player_file.h"
#include "host/serial_endpoint.h"
#include "host/serial_endpoint_open.h"
#include "host/settings.h"
#include "programs/slx-door/player_lookup.h"

using game::PlayerRecordSize;

namespace launcher {

namespace fs = std::filesystem;

namespace {

constexpr const char* Usage =
    "usage: slx-door [options] DROPFILE\n"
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
    "Options may also stand in slx-door.conf beside slx-door, one a line: \"sysop = Jane Doe\".\n";

// The program's words for a caller who has no grid to replay.
constexpr const char* NothingToReplay = "You have to complete a Grid to run this program.";

// A file of more than this is no drop file: only its beginning is read.
constexpr size_t DropFileMax = 64 * 1024;
// The longest DOS path the program builds.
constexpr size_t DosPathMax = 79;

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
constexpr TextOption TextOptions[] = {
    {"door", &Options::DoorDir}, {"sysop", &Options::Sysop}, {"bbs", &Options::Bbs}, {"line", &Options::Line}};
constexpr FlagOption FlagOptions[] = {{"alias", &Options::Alias},
                                      {"utf8", &Options::Utf8},
                                      {"detect", &Options::Detect},
                                      {"no-telnet", &Options::NoTelnet},
                                      {"help", &Options::Help}};

bool TakesValue(std::string_view key) {
  for (const TextOption& t : TextOptions)
    if (key == t.Key) return true;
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

std::string ReadAtMost(const std::string& path, size_t max) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(max, '\0');
  in.read(bytes.data(), std::streamsize(max));
  bytes.resize(size_t(in.gcount()));
  return bytes;
}

// The caller's line: the COM port and, where the launcher sets it, its endpoint.
bool WorkOutLine(const Options& o, Call& call, std::string& error) {
  const DropFile& d = call.Drop;
  call.Port = PortOf(d, o);
  if (!o.Line.empty()) {
    call.Endpoint = o.Line;
  } else if (d.Line == DropLine::Serial || d.Line == DropLine::Telnet) {
    // The BBS's descriptor, inherited through the launcher into the program.
    if (::fcntl(d.Handle, F_GETFD) < 0) {
      error = "descriptor " + std::to_string(d.Handle) + " of " + Quoted(call.DropPath) + " is not open";
      return false;
    }
    call.Endpoint = "fd:" + std::to_string(d.Handle);
    if (d.Line == DropLine::Telnet && !o.NoTelnet) call.Endpoint += ",telnet";
  }
  if (call.Port == 0) return true;
  host::Endpoint e;
  std::string setting = call.Endpoint.empty() ? host::ComSetting(call.Port) : call.Endpoint;
  std::string why;
  if (!host::ParseEndpoint(setting, e, &why)) {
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
  std::unique_ptr<host::EndpointLine> line = host::OpenEndpoint(setting, &why);
  if (!line) {
    error = "cannot tell the caller on " + Quoted(setting) + ": " + why;
    return false;
  }
  line->Send(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return true;  // the line writes what it holds as it closes
}

// The info file in the node's directory, written whole under another name first so that the
// program never reads half of one.
bool WriteInfoFile(const Call& call, std::string& error) {
  if (::mkdir(call.NodeDir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot make " + Quoted(call.NodeDir) + ": " + std::strerror(errno);
    return false;
  }
  if (!IsDirectory(call.NodeDir)) {
    error = Quoted(call.NodeDir) + " is not a directory";
    return false;
  }
  const std::string path = call.NodeDir + "/INFO.1", fresh = path + ".new";
  const std::string text = InfoFileText(call.Info);
  int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  if (fd >= 0 && ::close(fd) != 0) written = false;
  if (!written || ::rename(fresh.c_str(), path.c_str()) != 0) {
    error = "cannot write " + Quoted(path) + ": " + std::strerror(errno);
    ::unlink(fresh.c_str());
    return false;
  }
  return true;
}

std::string OwnDirectory() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  return fs::path(std::string(buf, size_t(n))).parent_path().string();
}

// The machine settings of the call, then the program in the launcher's place. The drives are
// the launcher's: D: is the directory above the door's, so that the program's directory is
// D:\DOOR\SLXNODE<n> and its parent the door's, whatever drives the environment had.
int BecomeProgram(const Call& call) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) ::unsetenv(host::DriveSettingName(letter).c_str());
  ::setenv(host::DriveSettingName('D').c_str(), fs::path(call.DoorDir).parent_path().c_str(), 1);
  ::setenv(host::ProgramDirSettingName, call.NodeDir.c_str(), 1);
  if (call.Port != 0 && !call.Endpoint.empty())
    ::setenv(host::ComSettingName(call.Port).c_str(), call.Endpoint.c_str(), 1);
  const std::string program = OwnDirectory() + "/slx";
  ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
  std::fprintf(stderr, "slx-door: cannot start %s: %s\n", Quoted(program).c_str(), std::strerror(errno));
  return 1;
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
    if (!SetOption(o, key, eq == std::string::npos ? nullptr : &value, error)) {
      error = std::string(SettingsFileName) + " line " + std::to_string(number) + ": " + error;
      return false;
    }
  }
  return true;
}

bool ReadCommandLine(int argc, const char* const* argv, Options& o, std::string& error) {
  std::vector<std::string> files;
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
  }
  if (o.Help) return true;
  if (files.size() != 1) {
    error = files.empty() ? "no drop file given" : "one drop file only";
    return false;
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
  fs::path given(o.DropFile);
  std::string dropDir = given.has_parent_path() ? given.parent_path().string() : ".";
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
  for (const char* file : {"GRID.DAT", "PLAYER.DAT"}) {
    if (FindAnyCase(call.DoorDir, file).empty()) {
      error = std::string("no ") + file + " in the door's directory " + Quoted(call.DoorDir);
      return false;
    }
  }
  // The node number is the drop file's, but the directory's name is ours: the number is one.
  const std::string node = "SLXNODE" + std::to_string(call.Drop.Node);
  call.NodeDir = call.DoorDir + "/" + node;
  if (("D:\\" + doorName + "\\" + node + "\\INFO.1").size() > DosPathMax) {
    error = "the door's directory name is too long for the program's DOS paths: " + Quoted(call.DoorDir);
    return false;
  }

  if (!WorkOutLine(o, call, error)) return false;

  std::string players = ReadAtMost(FindAnyCase(call.DoorDir, "PLAYER.DAT"), 65536 * size_t(PlayerRecordSize));
  call.Record = FindPlayerRecord(players, CallerName(call.Drop, o));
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
  const std::string settings = OwnDirectory() + "/" + SettingsFileName;
  if (::access(settings.c_str(), F_OK) == 0 && !ReadSettingsFile(ReadAtMost(settings, DropFileMax), o, error)) {
    std::fprintf(stderr, "slx-door: %s\n", error.c_str());
    return 2;
  }
  if (!ReadCommandLine(argc, argv, o, error)) {
    std::fprintf(stderr, "slx-door: %s\n%s", error.c_str(), Usage);
    return 2;
  }
  if (o.Help) {
    std::fputs(Usage, stdout);
    return 0;
  }
  Call call;
  if (!PrepareCall(o, call, error)) {
    std::fprintf(stderr, "slx-door: %s\n", error.c_str());
    return 1;
  }
  if (!call.Record) {
    if (!TellCaller(call, error)) {
      std::fprintf(stderr, "slx-door: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (!WriteInfoFile(call, error)) {
    std::fprintf(stderr, "slx-door: %s\n", error.c_str());
    return 1;
  }
  return BecomeProgram(call);
}

}  // namespace launcher
