// Key input: every key the door reads comes through GetKey, from the sysop's keyboard or the
// caller's terminal, an extended key as 0 followed by its PC scan code from both alike (the
// caller's ANSI arrow keys are translated). While it waits GetKey keeps the door alive: status
// line, multitasker time, the caller's inactivity and the line.
#pragma once
#include <cstdint>

namespace door {

// A key is waiting (queued, local, or from the caller); sets InputSource.
bool KeyReady();
// Waits for and returns one key.
uint8_t GetKey();
// One byte from the caller with the arrow-key translation; called when the port has a byte.
uint8_t RemoteKey();
// Queues an extended key (0, then its scan code) for the next reads.
void QueueExtendedKey(uint8_t scan);
// A remote call whose carrier is gone.
bool PortAborted();

}  // namespace door
