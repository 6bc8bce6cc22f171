#include "door/io/fatal_exit.h"

#include "door/io/control_codes.h"
#include "door/state/door_state.h"
#include "door/util/files.h"
#include "door/util/text.h"
#include "door/util/timers.h"
#include "pc/dos/dos_clock.h"
#include "pc/runtime/console.h"
#include "pc/runtime/counted_string.h"
#include "pc/runtime/runtime.h"

namespace door {

namespace {
String255 TwoDigits(int value) { return PadLeft(IntToText(value), '0', 2); }
}  // namespace

void LogLine(std::string_view message) {
  if (!IsLogging()) return;
  uint16_t hour, minute, second, hundredths;
  pc::GetTime(hour, minute, second, hundredths);
  pc::CountedString<255> line = "> ";
  line += TwoDigits(Door.StartDate.Day);
  line += "-";
  line += MonthAbbreviation[Door.StartDate.Month];
  line += " ";
  line += TwoDigits(hour);
  line += ":";
  line += TwoDigits(minute);
  line += ":";
  line += TwoDigits(second);
  line += " ";
  line += GetProgramName();
  line += " Node ";
  line += IntToText(Door.NodeNumber);
  line += " ";
  line += Door.Handle;
  line += " ";
  line += message;
  // Measured apart: the call may end in the middle of a code the output was writing.
  AppendTextLine(Door.LogFileName, VisibleTextApart(line));
}

void FatalExit(std::string_view message, uint8_t pause) {
  if (!Door.DoorOpen) return;
  // Straight onto the sysop's console, white on black, past the control codes and the
  // caller's line; the door's own colour state is left as it is.
  pc::CurrentAttribute = 0x0F;
  pc::WriteString("\r\n");
  pc::WriteString(message);
  pc::WriteString("\r\n");
  pc::WriteString("\r\n");
  if (IsLogging()) LogLine(message);
  // A plain busy wait: no key is read and no time slice is given away.
  TickTimer wait;
  StartTimer(wait, pause);
  while (!TimerExpired(wait)) {
  }
  pc::Halt(0);
}

}  // namespace door
