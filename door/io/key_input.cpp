/*
 * Merges queued keys, the local keyboard and the caller's port into one stream of key bytes.
 * KeyReady polls the sources and records the one found in Door.InputSource, which GetKey then uses
 * to choose where to read. Door.TypeAhead is drained first and carries the second byte of a
 * translated arrow key over to the next call.
 */
#include "door/io/key_input.h"

#include "door/io/fatal_exit.h"
#include "door/io/status_line.h"
#include "door/io/sysop_keys.h"
#include "door/io/time_limit.h"
#include "door/serial/port_driver.h"
#include "door/state/door_state.h"
#include "door/util/multitasker.h"
#include "door/util/text.h"
#include "door/util/timers.h"
#include "pc/bios/keyboard.h"
#include "pc/runtime/console.h"

namespace door {

namespace {
constexpr uint8_t Esc = 27;

uint8_t TakeTypeAhead() {
  uint8_t key = uint8_t(Door.TypeAhead[1]);
  Door.TypeAhead = Door.TypeAhead.View().substr(1);
  return key;
}

// A timed read that ran out is an expected outcome: no error is left pending for it.
bool TimedRead(uint8_t& byte, uint16_t ticks) {
  ReceiveByteTimed(DoorPort, byte, ticks);
  if (PortError % 10000 == ErrWaitTimedOut) {
    PortError = 0;
    return false;
  }
  return true;
}
}  // namespace

bool KeyReady() {
  // Returns before InputSource is reset, so a queued key leaves the source as it was last set.
  if (!Door.TypeAhead.Empty()) return true;
  Door.InputSource = SourceNone;
  UpdateStatusLine();
  if (pc::KeyPressed()) {
    Door.InputSource = SourceLocal;
    return true;
  }
  if (!Door.LocalMode && ReceiveReady(DoorPort)) {
    Door.InputSource = SourceRemote;
    return true;
  }
  return false;
}

uint8_t GetKey() {
  UpdateStatusLine();
  CheckCarrier();
  CheckTimeLimit();
  if (!Door.TypeAhead.Empty()) return TakeTypeAhead();
  uint8_t key = 0;
  do {
    TickTimer inactivity;
    StartTimer(inactivity, Door.InactivitySeconds);
    do {
      IdleStep();
      if (!Door.LocalMode && TimerExpired(inactivity)) FatalExit("Keyboard Timeout!", 1);
      if (PortAborted()) FatalExit("Aborted Port!", 3);
    } while (!KeyReady());
    if (PortError != 0) FatalExit(String255("**** Async Error :") += IntToText(PortError), 5);
    if (Door.InputSource == SourceLocal) key = pc::ReadKey();
    else if (Door.InputSource == SourceRemote) key = RemoteKey();
    if (Door.InputSource == SourceLocal && key == 0) SysopKey(key);
  } while (Door.InputSource == SourceNone);
  // For a caller's ESC [ A, RemoteKey returns 'A' but has queued 0 and the Up code; this replaces
  // the letter with 0, and the next call returns the scan code.
  if (!Door.TypeAhead.Empty()) key = TakeTypeAhead();
  return key;
}

uint8_t RemoteKey() {
  uint8_t c = 0;
  ReceiveByte(DoorPort, c);
  if (c != Esc) return c;
  uint8_t b;
  // The short wait tells a lone ESC key from the start of a sequence.
  if (!TimedRead(b, 2)) return Esc;
  if (b != '[') return b;  // the ESC is dropped; the byte after it is the key
  if (!TimedRead(b, 5)) return Esc;
  // Clearing bit 20h folds lower case into upper. Another final byte is returned as an ordinary
  // key, so ESC [ H gives 'H'.
  switch (b & ~0x20) {
    case 'A': QueueExtendedKey(pc::scan::Up); break;
    case 'B': QueueExtendedKey(pc::scan::Down); break;
    case 'C': QueueExtendedKey(pc::scan::Right); break;
    case 'D': QueueExtendedKey(pc::scan::Left); break;
    default: break;
  }
  return b;
}

void QueueExtendedKey(uint8_t scan) {
  Door.TypeAhead += '\0';
  Door.TypeAhead += char(scan);
}

// Without an open port the carrier is not queried and the call does not count as aborted.
bool PortAborted() { return !Door.LocalMode && DoorPort && !CarrierPresent(DoorPort); }

}  // namespace door
