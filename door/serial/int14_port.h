// What the FOSSIL, BIOS and Digiboard drivers share: the register block they call interrupt
// 14h through, the conventional memory they hand it blocks in, the opening and release of an
// interrupt 14h port, and the read-ahead buffer of the FOSSIL and Digiboard drivers.
#pragma once
#include <cstdint>

#include "door/serial/port_driver.h"
#include "pc/cpu/cpu.h"

namespace door {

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
// ClosePort of the BIOS and Digiboard drivers, which tell the device nothing at close.
void Int14ClosePort(PortHandle& port);
// OpenPlain's read-ahead step: with OptPrivate the buffer is allocated and emptied. When the
// heap has no room the port is closed through its CloseProc, PortError is 8 and the answer false.
bool OpenReadAhead(PortHandle& port);
// OpenWithLine's shared steps: open, then set the line; when the line cannot be set the record
// is released and its table slot emptied, the error kept. True when the port is open.
bool OpenInt14WithLine(PortHandle& port, uint8_t index, int32_t speed, uint8_t parity,
                       uint8_t dataBits, uint8_t stopBits, uint16_t inSize, uint16_t outSize,
                       decltype(PortDriver::OpenPlain) open,
                       decltype(PortDriver::SetLineParams) setLine);
// The options OpenWithLine asks for, with OptPrivate as the open left it (the read-ahead
// buffer is there or not).
void TakeOpenOptions(PortHandle port, uint16_t options);
// Function 00's AL, the format byte of the FOSSIL and the BIOS, for a speed code: parity code
// (0 none, 1 odd, 3 even) in bits 4-3, stop bits - 1 in bit 2, data bits - 5 in bits 1-0. A
// parity above even raises 8907 and answers false.
bool FormatByte(PortHandle port, uint8_t code, uint8_t parity, uint8_t dataBits,
                uint8_t stopBits, uint8_t& al);
// SetLineParams' end: the record takes the line as set, a speed of 0 leaving Speed.
void RecordLineSet(PortHandle port, int32_t speed, uint8_t parity, uint8_t dataBits,
                   uint8_t stopBits);
// ReadLineParams from the record's fields.
void RecordLineParams(PortHandle port, int32_t& speed, uint8_t& parity, uint8_t& dataBits,
                      uint8_t& stopBits);

// Function 03 into ModemStatus (AL) and LineStatus (AH); true when data is ready (AH bit 0).
bool DeviceStatus(PortHandle port);
// ReadLineStatus and ReadModemStatus: function 03, then the field.
uint8_t Int14ReadLineStatus(PortHandle port);
uint8_t Int14ReadModemStatus(PortHandle port);
// FOSSIL and Digiboard ReceiveReady: data ready at the device, or bytes in the read-ahead buffer.
bool Int14ReceiveReady(PortHandle port);
// FOSSIL and Digiboard HardwareFlowState and SoftwareFlowState: 1 when that flow control is on.
uint8_t Int14HardwareFlowState(PortHandle port);
uint8_t Int14SoftwareFlowState(PortHandle port);
// The UART is the device's: nothing to enable, save or restore, no resources to set.
void Int14NoIrq(PortHandle port, bool vector);
void Int14NoSave(PortHandle port, UartSnapshot& snapshot);
void Int14NoRestore(PortHandle port, const UartSnapshot& snapshot);
void Int14NoResources(uint8_t index, uint16_t base, uint8_t irq, uint8_t vector);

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
// ReceiveByte through the read-ahead buffer: refilled when it is empty and the device has data;
// 12922 when no byte is there.
void ReadAheadReceive(PortHandle port, uint8_t& byte, BlockRead read);
// PeekByte through the read-ahead buffer: refilled when the position lies beyond it; a position
// of 0 or still beyond gives byte 0xFF and the error `beyond`.
void ReadAheadPeek(PortHandle port, uint8_t& byte, uint16_t position, BlockRead read,
                   uint16_t beyond);

}  // namespace door
