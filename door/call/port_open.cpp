/*
 * Starts the call in an order its steps depend on: the time limit is capped before the clock is
 * set from it, and local or remote is settled before the driver opens and the terminal is probed.
 * ShowBannerBox comes last and clears what the probes wrote.
 */
#include "door/call/port_open.h"

#include <string>

#include "door/call/port_open_remote.h"
#include "door/io/fatal_exit.h"
#include "door/io/routing.h"
#include "door/serial/port_driver.h"
#include "door/state/door_state.h"
#include "door/util/local_screen.h"
#include "door/util/multitasker.h"

namespace door {

namespace {
// A line of the banner: text centred in 33 characters between two bars.
std::string Framed(std::string_view text) {
  // Text must not exceed 33 characters, or the unsigned subtraction wraps. An odd space goes to
  // the right: "Gantry" gets 13 before it and 14 after.
  const size_t left = (33 - text.size()) / 2;
  std::string line = "\xB3";
  line += std::string(left, ' ');
  line += text;
  line += std::string(33 - left - text.size(), ' ');
  return line + "\xB3";
}
}  // namespace

void OpenPort() {
  SetDoorOpen(true);
  ClearWindow();
  SyncDirectVideo();
  if (Door.MaxTimeLimit < Door.TimeLimit) Door.TimeLimit = Door.MaxTimeLimit;
  SetTimeLeftMinutes(Door.TimeLimit);
  if (Door.PortNumber == 0) {
    SetLocalMode(true);
  } else {
    SetLocalMode(false);
    Door.PortIndex = uint8_t(Door.PortNumber - 1);
  }
  if (Door.LocalMode) Door.GraphicsMode = 1;  // ANSI, for the local terminal interpreter
  else OpenPortDriver();
  if (Door.RipCheck && !Door.LocalMode && ProbeRip()) Door.GraphicsMode = 3;
  // Runs after the RIP probe, so a terminal that passes both ends up in mode 4.
  if (Door.MaxCheck && !Door.LocalMode && ProbeMax()) Door.GraphicsMode = 4;
  ShowBannerBox();
}

void ShowBannerBox() {
  ClearScreen();
  if (!Door.ShowBanner) return;
  WriteText("\x10" "B0\x10" "C40");
  // As wide as the inside of a Framed line, so the corners meet its bars.
  const std::string bar(33, '\xC4');
  WriteCentredLine("\xDA" + bar + "\xBF");
  WriteCentredLine(Framed("Powered by"));
  WriteCentredLine(Framed("Gantry"));
  WriteCentredLine(Framed("a BBS door library"));
  WriteCentredLine(Framed("by Corvane"));
  const auto tasker = MultitaskerBanner();
  if (!tasker.Empty()) WriteCentredLine(tasker);
  WriteCentredLine("\xC0" + bar + "\xD9");
  WriteText("\x10" "C0F");
}

}  // namespace door
