#include "host/settings.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "pc/host.h"

namespace host {

namespace {
const char* Get(const std::string& name) { return std::getenv(name.c_str()); }

// A setting that takes one word: true when it is that word; any other value is said.
bool IsWord(const char* name, const char* word) {
  const char* v = std::getenv(name);
  if (!v) return false;
  if (std::string_view(v) == word) return true;
  SettingError(name, "unknown value " + Quoted(v) + " (only " + Quoted(word) + " is known)");
  return false;
}

void WriteLine(const std::string& line) {
  size_t at = 0;
  while (at < line.size()) {
    ssize_t n = ::write(2, line.data() + at, line.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += size_t(n);
  }
}
}  // namespace

std::string ComSettingName(int com) { return "SLX_COM" + std::to_string(com); }

std::string ComSetting(int com) {
  if (const char* v = Get(ComSettingName(com))) return v;
  return "/dev/ttyS" + std::to_string(com - 1);
}

bool ComSettingGiven(int com) { return Get(ComSettingName(com)) != nullptr; }

std::string DriveSettingName(char letter) { return std::string("SLX_DRIVE_") + letter; }

std::optional<std::string> DriveSetting(char letter) {
  const char* v = Get(DriveSettingName(letter));
  if (!v) return std::nullopt;
  return std::string(v);
}

std::string ProgramDirSetting() {
  const char* v = std::getenv(ProgramDirSettingName);
  return v ? v : "";
}

bool NoConsoleSetting() { return IsWord(ConsoleSettingName, "none"); }

bool SpinWhenIdleSetting() { return IsWord(IdleSettingName, "spin"); }

std::string Quoted(std::string_view value) {
  std::string q = "\"";
  for (unsigned char c : value) {
    if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      q += hex;
    } else {
      q += char(c);
    }
  }
  return q + "\"";
}

void SettingError(std::string_view name, std::string_view reason) {
  std::string line(name);
  line += ": ";
  line += reason;
  if (pc::CurrentHost) {
    pc::CurrentHost->Message(line);
    return;
  }
  WriteLine(line + "\n");
}

}  // namespace host
