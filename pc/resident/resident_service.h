// What the resident FOSSIL and Digiboard services share: their place in vector 14h and the
// UARTs they take off the bus while loaded, their device pump, and the moves between a port's
// buffers and its line.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/cpu/cpu.h"
#include "pc/devices/serial_line.h"
#include "pc/devices/uart.h"
#include "pc/resident/serial_buffer.h"

namespace pc {

constexpr int ResidentPortCount = 8;

struct ResidentService {
  bool Loaded = false;
  FarPtr Previous = 0;  // the handler found in vector 14h at load
  bool PumpAdded = false;
  UartSetup Uarts[ResidentPortCount] = {};  // the UARTs taken off the lines at load
};

// Whether the service serves port index (0 = COM1), and its exchange with the line.
using ServedProc = bool (*)(int index);
using ExchangeProc = bool (*)(int index);

// The host's line of port index (0 = COM1); none without a host or a line there.
SerialLine* ServiceLine(int index);

// Puts handler in vector 14h, remembering the one it replaces; the UARTs of the ports served
// leave the bus, their lines being the service's alone.
void TakeVector(ResidentService& s, InterruptHandler handler, ServedProc served);
// Adds the service's pump to the devices, once for the life of the machine.
void AddServicePump(ResidentService& s, bool (*pump)());
// Puts the remembered handler and the UARTs of the ports served back.
void GiveBackVector(ResidentService& s, ServedProc served);
// Hands a call the service does not answer to the handler it replaced.
void ChainOn(const ResidentService& s, Registers& r);
// The pump: every served port's exchange while the service is loaded; true when any moved.
bool PumpPorts(const ResidentService& s, ServedProc served, ExchangeProc exchange);

// Without a line what is queued goes nowhere: the queue is emptied; true when it held bytes.
bool DiscardQueued(SerialBuffer& tx);
// Takes what the line has into rx while rx holds fewer than limit bytes, each byte with its
// error bits and mask. With obey, XON and XOFF are not stored: they set or clear txHeld.
// True when anything arrived.
bool ReceiveFromLine(SerialLine& line, SerialBuffer& rx, size_t limit, uint8_t errorMask,
                     bool obey, uint8_t xon, uint8_t xoff, bool& txHeld);
// Receive flow by characters: with it on, XOFF is sent once rx is full and XON once it has
// drained, xoffSent saying which was last sent; with it off, xoffSent is false.
void SendFlowChar(SerialLine& line, bool on, bool full, bool drained, uint8_t xon, uint8_t xoff,
                  bool& xoffSent);
// Sends what tx holds as far as the line takes it; true when any byte went.
bool SendToLine(SerialLine& line, SerialBuffer& tx);

// Line status of the buffers: bit 0 data waiting, bit 5 room to send, bit 6 nothing to send.
uint8_t BufferStatus(const SerialBuffer& rx, const SerialBuffer& tx);
// Modem status: the line's CTS, DSR, RI and DCD (0 without a line).
uint8_t LineModemStatus(int index);
// A block read: up to most bytes from rx to seg:ofs, counted as activity or a poll that found
// nothing; answers how many moved.
uint16_t ReadBlockTo(SerialBuffer& rx, uint16_t seg, uint16_t ofs, uint16_t most);

}  // namespace pc
