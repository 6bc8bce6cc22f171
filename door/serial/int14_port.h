// What the FOSSIL, BIOS and Digiboard drivers share: the register block they call interrupt
// 14h through, the conventional memory they hand it blocks in, the opening and release of an
// interrupt 14h port, and the read-ahead buffer of the FOSSIL and Digiboard drivers.
#pragma once
#include <cstdint>

#include "door/serial/port_driver.h"
#include "pc/cpu.h"

// One register block for every call: what a call does not set keeps what the previous call
// left in it.
extern pc::Registers Int14Block;
// Interrupt 14h with AH = function and DX = dx through Int14Block.
void CallInt14(uint8_t function, uint16_t dx);

// The drivers' block of conventional memory for ES:DI and ES:BX: the 21-byte driver
// information block, and the transfer area of block reads (up to ReadAheadSize bytes).
constexpr uint16_t Int14BlockSeg = 0x9000;
constexpr uint16_t Int14InfoOfs = 0x0000;
constexpr uint16_t Int14ReadOfs = 0x0100;

// OpenPlain's shared steps: the record, the lowest free table slot in 9..36 and the fields of
// a port the device buffers itself (sizes 65535, no buffers of its own). On failure PortError
// is 8 or 2900, nothing stays allocated and false is the answer.
bool NewInt14Port(PortHandle& port, uint8_t index, PortCloseProc closeProc, uint16_t options);
// Releases the read-ahead buffer (if any) and the record and empties the table slot; the
// handle becomes none.
void ReleaseInt14Port(PortHandle& port);

// FOSSIL and Digiboard: function 03 into ModemStatus (AL) and LineStatus (AH); true when data
// is ready (AH bit 0).
bool DeviceStatus(PortHandle port);

// The read-ahead buffer: a ring of ReadAheadSize bytes in InStart..InEnd, InCount bytes from
// InTail on, the next block read going to InHead. A port has one when OptPrivate is set.
constexpr uint16_t ReadAheadSize = 1024;
inline bool HasReadAhead(PortHandle port) { return (port->Options & OptPrivate) != 0; }
// The device's block read: at most `most` bytes into the transfer area; answers how many.
using BlockRead = uint16_t (*)(PortHandle port, uint16_t most);
bool AllocateReadAhead(PortHandle port);  // false when the heap has no room
void EmptyReadAhead(PortHandle port);
// Fills the free part of the ring while the device has data, in at most two block reads,
// never over unread bytes.
void RefillReadAhead(PortHandle port, BlockRead read);
void ReadAheadBlock(PortHandle port, uint16_t n, BlockRead read);
// Takes the oldest byte; InCount must be above 0.
uint8_t TakeReadAhead(PortHandle port);
// The byte at position p (1 = the oldest); p must be 1..InCount.
uint8_t ReadAheadAt(PortHandle port, uint16_t p);
