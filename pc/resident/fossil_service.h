// A resident FOSSIL serial driver (revision 5 functions) a machine can load in place of the
// BIOS serial functions of interrupt 14h. It owns the COM lines of the ports it serves, with a
// receive and a transmit buffer of its own per port, and answers:
//
//   AH  00 speed and format    AL: speed code in bits 7-5, parity 4-3, stop bits 2, data 1-0
//       01 transmit, waiting   AL = byte                   -> AX status
//       02 receive, waiting                                -> AL byte, AH status
//       03 status                                          -> AH line status, AL modem status
//       04 initialise          BX = 0                      -> AX = 1954h
//       05 de-initialise
//       06 DTR                 AL = 1 raise, 0 lower
//       09 purge the transmit buffer, 0A purge the receive buffer
//       0B transmit, no wait   AL = byte                   -> AX status, 0 when not taken
//       0C peek                                            -> AX = FFFFh when nothing is there
//       0F flow control        AL: bit 0 obey XON/XOFF, bit 1 CTS/RTS, bit 3 send XON/XOFF
//       18 read a block        CX = most, ES:DI = where    -> AX = bytes moved
//       1B driver information  CX = length, ES:DI = where  -> AX = bytes moved
//
// with DX the port index (0 = COM1). Line status: bit 0 data waiting, bit 5 room in the
// transmit buffer, bit 6 transmit buffer empty. Modem status: the line's CTS, DSR, RI and DCD.
//
// Calls for a port it does not serve, and for port indexes above 7, go on to the handler the
// FOSSIL found in the vector when it was loaded (the BIOS), so that no FOSSIL answers there.
// While it is loaded the UARTs of the ports it serves are off the bus: the line is the FOSSIL's.
#pragma once
#include <bitset>
#include <cstdint>

#include "pc/resident/serial_buffer.h"

namespace pc {

constexpr uint16_t FossilSignature = 0x1954;
constexpr int FossilInfoSize = 21;
constexpr int FossilPortCount = 8;

struct FossilPort {
  // Settings: a machine sets them before loading the FOSSIL (Served and the buffer sizes
  // are taken at load); Ignore, Refuse and Params act at once.
  bool Served = true;
  uint16_t ReceiveSize = 1024;
  uint16_t TransmitSize = 1024;
  uint8_t Params = 0xE3;    // speed and format byte until function 00 changes it (9600, 8N1)
  std::bitset<256> Ignore;  // functions answered with the registers as they came
  std::bitset<256> Refuse;  // functions answered with AH = FFh, doing nothing

  // State.
  bool Active = false;  // initialised and not de-initialised
  bool Dtr = false, Rts = false;
  uint8_t Flow = 0;        // the flow-control bits of function 0F
  bool TxHeld = false;     // an XOFF from the far end holds the transmitter
  bool XoffSent = false;   // we asked the far end to stop
  bool RtsDropped = false; // RTS is down because the receive buffer is filling
  SerialBuffer Rx, Tx;
};

extern FossilPort FossilPorts[FossilPortCount];

// Installs the FOSSIL in vector 14h, remembering the handler it replaces.
void LoadFossil();
// Puts the remembered handler back.
void UnloadFossil();

}  // namespace pc
