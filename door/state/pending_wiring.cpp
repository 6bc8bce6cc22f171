// Minimal stand-ins, each to be replaced by the module named in pending_wiring.h.
#include "door/state/pending_wiring.h"

#include "door/state/door_state.h"
#include "door/state/key_input.h"
#include "door/util/timers.h"
#include "pc/console.h"
#include "pc/load.h"
#include "pc/runtime.h"

// Supervision module: no checks yet.
void CheckCarrier() {}
void CheckTimeLimit() {}

// Supervision module: the message on the local console and the end of the program, without
// log line or pause.
void FatalExit(std::string_view message, uint8_t) {
  if (!Door.DoorOpen) return;
  pc::WriteString("\r\n");
  pc::WriteString(message);
  pc::WriteString("\r\n");
  pc::Halt(0);
}

// Status line module: no status line yet.
void UpdateStatusLine() {}

// Status line module: no function keys yet; every extended key reaches the program.
void SysopKey(uint8_t key) {
  if (key != 0 || !Door.DoorOpen) return;
  if (KeyReady()) {
    uint8_t scan = GetKey();
    Door.TypeAhead = std::string_view("\0", 1);
    Door.TypeAhead += char(scan);
    return;
  }
  Door.InputSource = SourceNone;
}
