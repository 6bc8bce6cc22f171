// A small door on the real terminal: coloured texts with box-drawing, block and accented
// characters through the output layer, then every key GetKey returns echoed in decimal. "h"
// hides or shows the cursor, "e" ends with run-time error 5, "q" ends. Started by the terminal
// tests and the console measurements in tmux or on a pty; once it has taken the terminal (or
// found it has none) it writes its process id to the file named by SLX_PROBE_PID.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "door/io/key_input.h"
#include "door/io/routing.h"
#include "door/startup.h"
#include "door/state/door_state.h"
#include "door/util/local_screen.h"
#include "door/util/text.h"
#include "host/machine_start.h"
#include "pc/runtime/runtime.h"

using door::CursorVisible;
using door::DoorStartup;
using door::GetKey;
using door::IntToText;
using door::SetCursorVisible;
using door::SetTextWindow;
using door::String255;
using door::UtilityStartup;
using door::WriteLine;
using door::WriteText;

namespace {

void Probe() {
  if (const char* pidFile = std::getenv("SLX_PROBE_PID")) {
    if (FILE* f = std::fopen(pidFile, "w")) {
      std::fprintf(f, "%d\n", int(getpid()));
      std::fclose(f);
    }
  }
  UtilityStartup();
  DoorStartup();
  SetTextWindow(1, 1, 80, 24);
  std::string bar(30, '\xCD');
  WriteLine("\x10" "C1E\xC9" + bar + "\xBB");
  WriteLine("\x10" "C1E\xBA \x10" "C1FBoxes\x10" "C1E and \x10" "C4Fcolours\x10" "C1E            \xBA");
  WriteLine("\x10" "C1E\xC8" + bar + "\xBC");
  WriteLine("\x10" "C0CRed \x10" "C0AGreen \x10" "C8EBlink \x10" "C07\xB0\xB1\xB2\xDB \x01\x02\x03\x1E \x82");
  WriteText("\x10" "C07Keys:");
  for (;;) {
    uint8_t k = GetKey();
    if (k == 'q') break;
    if (k == 'h') SetCursorVisible(!CursorVisible);
    if (k == 'e') pc::RunError(5);
    WriteText(String255(" ") += IntToText(k));
  }
  WriteLine("");
  WriteLine("Bye.");
}

}  // namespace

int main(int, char** argv) { return host::RunOnLinux(Probe, argv[0]); }
