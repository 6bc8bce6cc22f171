// BIOS interrupt 14h, the serial services on the UARTs listed in the BIOS data area
// (0040:0000, COM1-4): 00h initialise, 01h transmit with wait, 02h receive with wait,
// 03h status. DX is the port (0-3). Waits end after the port's time-out (0040:007C + port,
// in seconds of the tick counter) with bit 7 of AH set.
#pragma once
#include "pc/cpu/cpu.h"

namespace pc {

// The service itself, for resident drivers that take over interrupt 14h and pass the BIOS
// functions on.
void BiosSerialService(Registers& r);

constexpr uint16_t BdaComTimeouts = 0x007C;

}  // namespace pc
