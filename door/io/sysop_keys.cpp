/*
 * Turns the second half of a local extended key into the sysop's action, or hands it on to the
 * program when it has none.
 */
#include "door/io/sysop_keys.h"

#include "door/io/chat.h"
#include "door/io/fatal_exit.h"
#include "door/io/key_input.h"
#include "door/io/status_line.h"
#include "door/state/door_state.h"
#include "pc/bios/keyboard.h"

namespace door {

void SysopKey(uint8_t key) {
  if (key != 0 || !Door.DoorOpen) return;
  if (KeyReady()) {
    uint8_t scan = uint8_t(GetKey());
    if (scan >= pc::scan::F1 && scan <= pc::scan::F6) {
      // F3 gives page 3; the next UpdateStatusLine finds it differs from the page shown and paints
      // it.
      Door.StatusPage = uint8_t(scan - pc::scan::F1 + 1);
    } else if (scan == pc::scan::F7) {
      SetTimeLeftSeconds(SecondsLeft() + 60);
    } else if (scan == pc::scan::F8) {
      SetTimeLeftSeconds(SecondsLeft() - 60);
    } else if (scan == pc::scan::F9) {
      // F9 pressed inside the chat must not start a second one.
      if (!StatusLine.InChat) {
        StatusLine.InChat = true;
        Chat();
        StatusLine.InChat = false;
      }
    } else if (scan == pc::scan::F10) {
      FatalExit("**** Kicked off by Sysop ****!", 1);
    } else {
      // Not the sysop's: the program gets the whole extended key.
      Door.TypeAhead = "";
      QueueExtendedKey(scan);
      return;
    }
  }
  Door.InputSource = SourceNone;
}

}  // namespace door
