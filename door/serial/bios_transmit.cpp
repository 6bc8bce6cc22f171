// The BIOS driver's byte output: interrupt 14h function 01h (transmit with wait) for the port's
// index. The port layer's start-up binds ReplyByteHook to it, so the local screen's answers to
// the caller go out this way whichever driver carries the call.
#include "door/serial/port_driver.h"

#include "pc/cpu/cpu.h"

namespace door {

void BiosTransmitByte(PortHandle port, uint8_t byte) {
  PortError = 0;
  pc::Registers r;
  r.SetAH(0x01);
  r.SetAL(byte);
  r.DX = port->ComIndex & 7;
  pc::Intr(0x14, r);
  if (r.AH() & 0x80)
    Int14RaisePortError(port, ErrBiosTxTimeout);
  else
    port->LineStatus = r.AH();
}

}  // namespace door
