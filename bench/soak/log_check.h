// SLX.LOG as every node of the soak appends to it: each line must be whole, "> DD-Mon HH:MM:SS
// SLX Node N <handle> <message>" ended by CR LF, with one of the messages the door ends a call
// with.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace soak {

// The ways the door library ends a call, as the log names them.
enum class Ending : uint8_t {
  CarrierDropped,
  TimeLimit,
  KeyboardTimeout,
  AbortedPort,
  AsyncError,
  Kicked,
  FailedPutChar,
  NotInitialized,
};
constexpr size_t Endings = 8;
const char* EndingMessage(Ending e);  // "Carrier Dropped, returning to BBS."; the async error's prefix

struct LogFigures {
  int Lines = 0;
  std::array<int, Endings> ByEnding{};
  std::vector<std::string> Broken;  // lines that are not whole (the first few, quoted)
  int BrokenCount = 0;
};

// One line without its CR LF: false when it is not a whole log line.
bool ReadLogLine(std::string_view line, Ending& e);
LogFigures CheckLog(std::string_view text);

}  // namespace soak
