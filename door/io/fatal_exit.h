// The one way the door library ends a call on its own: the reason on the sysop's screen
// (never the caller's), a line in the log file, a pause, and the end of the program with exit
// code 0, after which the exit chain hands the line and the screen back.
#pragma once
#include <cstdint>
#include <string_view>

namespace door {

// Does nothing and returns while the door is not open; otherwise never returns.
void FatalExit(std::string_view message, uint8_t pause);
// Appends "> DD-Mon HH:MM:SS <program> Node <n> <handle> <message>" to the log file, when
// there is one. A failed append ends the program with the run time's I/O error.
void LogLine(std::string_view message);

}  // namespace door
