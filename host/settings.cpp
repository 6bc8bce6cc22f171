/*
 * Looks each value up with getenv at every call and keeps nothing between calls. The result type
 * decides what a caller can tell apart: an optional separates unset from empty, a plain string
 * does not. Settings that take one word go through IsWord, which builds its complaint with Quoted
 * and passes it to SettingError, and that hands one finished line to SayOnStderr.
 */
#include "host/settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "host/stderr_line.h"
#include "host/terminal_text.h"

namespace host {

namespace {
const char* Get(const std::string& name) { return std::getenv(name.c_str()); }

// A setting that takes one word: true when it is that word; any other value is said.
bool IsWord(const char* name, const char* word) {
  const char* v = Get(name);
  if (!v) return false;
  if (std::string_view(v) == word) return true;
  // A variable set to nothing comes here too, because getenv then returns a pointer to an empty
  // string, not null.
  SettingError(name, "unknown value " + Quoted(v) + " (only " + Quoted(word) + " is known)");
  return false;
}
}  // namespace

std::string ComSettingName(int com) { return "SLX_COM" + std::to_string(com); }

std::string ComSetting(int com) {
  // Only null selects the default, so an empty value is returned as it is; with COM 3 unset the
  // result is /dev/ttyS2.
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

std::optional<std::string> FileSetting() {
  const char* v = Get(FileSettingName);
  if (!v) return std::nullopt;
  return std::string(v);
}

std::string ProgramDirSetting() {
  const char* v = Get(ProgramDirSettingName);
  // A std::string must not be built from a null pointer, hence the test.
  return v ? v : "";
}

bool NoConsoleSetting() { return IsWord(ConsoleSettingName, "none"); }

bool SpinWhenIdleSetting() { return IsWord(IdleSettingName, "spin"); }

std::string ConsolesSetting() {
  const char* v = Get(ConsolesSettingName);
  return v ? v : "";
}

std::string NodeSetting() {
  const char* v = Get(NodeSettingName);
  return v ? v : "";
}

std::string CallerSetting() {
  const char* v = Get(CallerSettingName);
  return v ? v : "";
}

std::string Quoted(std::string_view value) {
  std::string q = "\"";
  // The loop advances by whole pieces, so the bytes of one character are all escaped or all
  // copied; a piece of length 0 would never end it.
  for (size_t at = 0; at < value.size();) {
    const TextPiece piece = TextPieceAt(value, at);
    for (size_t i = at; i < at + piece.Length; ++i) {
      if (piece.Control) {
        char hex[8];
        // Without the cast to uint8_t a signed char would be sign-extended: byte C2h must give
        // \xC2, not \xFFFFFFC2.
        std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(uint8_t(value[i])));
        q += hex;
      } else {
        q += value[i];
      }
    }
    at += piece.Length;
  }
  return q + "\"";
}

void SettingError(std::string_view name, std::string_view reason) {
  std::string line(name);
  line += ": ";
  line += reason;
  SayOnStderr(line);
}

}  // namespace host
