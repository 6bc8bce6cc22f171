// A resident Digiboard multiport driver a machine can load in place of the BIOS serial
// functions of interrupt 14h. It owns the COM lines of the ports it serves, with a receive and a
// transmit buffer of its own per port, flow thresholds and flow control, and answers (DX = port
// index, 0 = COM1):
//
//   AH  00 BIOS-style set-up    AL as for the BIOS (speeds 110..9600)
//       01 send a byte          AL = byte        -> AH status (bit 7: buffer full), AL modem
//       02 receive a byte                        -> AL byte, AH status (bit 7: none; 1-4 errors)
//       03 status                                -> AH line status, AL modem status
//       04 set up the line      AL = 0, BH parity 0-2, BL stop bits - 1, CH data bits - 5,
//                               CL speed code 0-17 (110, 150, 300 ... 115200, 50, 75, 134, 200, 1800)
//       05 modem control        AL = 0 read into BL, 1 write BL (bit 0 DTR, bit 1 RTS)
//       06 presence             AL = 1, CX = 00FFh -> CX changed (0) when the port is served
//       07 break                AL = 0
//       08 peek                                  -> AH = FFh when nothing is waiting
//       0A receive count                         -> AX
//       0C line settings                         -> BH, BL, CH, CL as function 04 takes them
//       0F read a block         CX = most, ES:BX = where  -> AX = bytes moved
//       10 flush the receive buffer, 11 flush the transmit buffer
//       12 transmit free count                   -> AX
//       17 end a hold by a received XOFF   AL = 1
//       1B buffer size          AL = 0 transmit, 1 receive  -> BX
//       1C flow threshold       AL = 2 stop level, AL = 1 resume level, in BX
//       1E flow control         AL = 0: BH software (bit 0 obey XON/XOFF, bit 1 send them),
//                                       BL hardware (01 DTR, 02 RTS, 10 CTS, 20 DSR)
//                               AL = 1, BH = 2: CL = XON, CH = XOFF character
//       20 set at open          AL (recorded)
//
// Line status: bit 0 data waiting, bits 1-4 the errors the byte arrived with (02, 08), bit 5
// room in the transmit buffer, bit 6 transmit buffer empty, bit 7 timeout. A failure is
// AH = FFh (and DH = FFh for 0A, 12 and 1B). Calls for ports it does not serve go on to the
// handler found in the vector when it was loaded (the BIOS). While it is loaded the UARTs of
// the ports it serves are off the bus: the line is the board's.
#pragma once
#include <bitset>
#include <cstdint>

#include "pc/resident/serial_buffer.h"

namespace pc {

constexpr int DigiPortCount = 8;

struct DigiPort {
  // Settings: Served and the buffer sizes are taken at load; the rest act at once.
  bool Served = true;
  bool RefuseOpen = false;  // the presence test answers AH = FFh for this port
  uint16_t ReceiveSize = 1024;
  uint16_t TransmitSize = 1024;
  std::bitset<256> Ignore;  // functions answered with the registers as they came
  std::bitset<256> Refuse;  // functions answered with AH = DH = FFh, doing nothing

  // Line settings, as function 04 takes them.
  uint8_t Parity = 0, StopBits = 1, DataBits = 8, SpeedCode = 7;
  uint8_t ModemControl = 0x03;  // bit 0 DTR, bit 1 RTS as last written
  // Flow control.
  uint16_t StopLevel = 768, ResumeLevel = 256;
  uint8_t SoftFlow = 0;  // bit 0 obey XON/XOFF, bit 1 send XON/XOFF
  uint8_t HardFlow = 0;  // 01 DTR, 02 RTS receive flow; 10 CTS, 20 DSR gate the transmitter
  uint8_t XonChar = 0x11, XoffChar = 0x13;
  bool TxHeld = false;    // an XOFF from the far end holds the transmitter
  bool XoffSent = false;  // we sent XOFF and not yet XON
  bool RxHeld = false;    // the receive flow lines are down
  int Breaks = 0;         // breaks sent
  int OpenValue = -1;     // AL of the last function 20h, -1 before any
  SerialBuffer Rx, Tx;
};

extern DigiPort DigiPorts[DigiPortCount];

// Bits per second of the line speed codes of function 04.
uint32_t DigiSpeed(uint8_t code);

// Installs the driver in vector 14h, remembering the handler it replaces.
void LoadDigiboard();

}  // namespace pc
