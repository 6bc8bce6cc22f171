#include "door/state/sysop_keys.h"

#include "door/state/chat.h"
#include "door/state/door_state.h"
#include "door/state/fatal_exit.h"
#include "door/state/key_input.h"
#include "door/state/status_line.h"

namespace {
constexpr uint8_t ScanF1 = 59, ScanF6 = 64, ScanF7 = 65, ScanF8 = 66, ScanF9 = 67, ScanF10 = 68;
}  // namespace

void SysopKey(uint8_t key) {
  if (key != 0 || !Door.DoorOpen) return;
  if (KeyReady()) {
    uint8_t scan = uint8_t(GetKey());
    if (scan >= ScanF1 && scan <= ScanF6) {
      Door.StatusPage = uint8_t(scan - ScanF1 + 1);
    } else if (scan == ScanF7) {
      SetTimeLeftSeconds(SecondsLeft() + 60);
    } else if (scan == ScanF8) {
      SetTimeLeftSeconds(SecondsLeft() - 60);
    } else if (scan == ScanF9) {
      if (!InChat) {
        InChat = true;
        Chat();
        InChat = false;
      }
    } else if (scan == ScanF10) {
      FatalExit("**** Kicked off by Sysop ****!", 1);
    } else {
      // Not the sysop's: the program gets the whole extended key.
      Door.TypeAhead = "";
      Door.TypeAhead += '\0';
      Door.TypeAhead += char(scan);
      return;
    }
  }
  Door.InputSource = SourceNone;
}
