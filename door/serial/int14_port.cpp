/*
 * Makes the interrupt 14h calls and keeps the port records for drivers whose device owns the UART.
 * Calls pass through one shared register block, so arguments are loaded just before CallInt14 and
 * results read before the next call. Opening allocates a record, enters it in the port table and,
 * when OptPrivate is set, adds a read-ahead ring; release undoes all of this. Received bytes go
 * from the device to the transfer area in conventional memory, then into the ring, and from there
 * to ReadAheadReceive or ReadAheadPeek. The driver supplies the block read as a function pointer.
 */
#include "door/serial/int14_port.h"

#include <new>

#include "pc/cpu/memory.h"
#include "pc/machine/load.h"
#include "pc/runtime/runtime.h"

namespace door {

pc::Registers Int14Block;

namespace {
const pc::AtLoad reset(pc::PhaseProgram, [] { Int14Block = {}; });
}  // namespace

// Sets only AH and DX. Whatever else the function takes, such as AL, CX or ES:DI, must be in the
// block beforehand.
void CallInt14(uint8_t function, uint16_t dx) {
  Int14Block.SetAH(function);
  Int14Block.DX = dx;
  pc::Intr(0x14, Int14Block);
}

bool NewInt14Port(PortHandle& port, uint8_t index, PortCloseProc closeProc, uint16_t options) {
  void* memory = pc::GetMem(sizeof(PortRecord));
  if (!memory) {
    PortError = ErrNoMemory;
    return false;
  }
  int slot = UartSlots + 1;
  while (slot <= PortTableSlots && PortTable[slot]) ++slot;
  // The record's memory was taken before the search, so a full table has to give it back. The
  // caller's handle is written only on success.
  if (slot > PortTableSlots) {
    pc::FreeMem(memory, sizeof(PortRecord));
    PortError = ErrNoSlot;
    return false;
  }
  // The empty braces zero the whole record. ReleaseInt14Port relies on that: a null InStart tells
  // it that there is no ring to free.
  PortHandle p = new (memory) PortRecord{};
  p->ComIndex = index;
  p->XonChar = 0x11;
  p->XoffChar = 0x13;
  p->Options = options;
  p->TxIdle = true;
  p->CloseProc = closeProc;
  p->AbortCheck = NeverAbort;
  p->InSize = 65535;
  p->OutSize = 65535;
  p->TableSlot = uint8_t(slot);
  PortTable[slot] = p;
  port = p;
  return true;
}

void ReleaseInt14Port(PortHandle& port) {
  // Works on a copy, because the caller's handle may be the table entry itself, which is emptied
  // before the record is freed.
  PortHandle p = port;
  if (!p) return;
  if (p->InStart) pc::FreeMem(p->InStart, ReadAheadSize);
  if (p->TableSlot >= 1 && p->TableSlot <= PortTableSlots && PortTable[p->TableSlot] == p)
    PortTable[p->TableSlot] = nullptr;
  pc::FreeMem(p, sizeof(PortRecord));
  port = nullptr;
}

void Int14ClosePort(PortHandle& port) {
  PortError = 0;
  ReleaseInt14Port(port);
}

bool OpenReadAhead(PortHandle& port) {
  if (!HasReadAhead(port) || AllocateReadAhead(port)) return true;
  port->CloseProc(port);
  PortError = ErrNoMemory;  // after the close, which clears the word
  return false;
}

bool OpenInt14WithLine(PortHandle& port, uint8_t index, int32_t speed, uint8_t parity,
                       uint8_t dataBits, uint8_t stopBits, uint16_t inSize, uint16_t outSize,
                       decltype(PortDriver::OpenPlain) open,
                       decltype(PortDriver::SetLineParams) setLine) {
  // Success is judged by PortError alone, so both open and setLine must clear it when they start;
  // an old code would count as a failure.
  open(port, index, inSize, outSize);
  if (PortError != 0) return false;
  setLine(port, speed, parity, dataBits, stopBits);
  if (PortError != 0) {
    uint16_t error = PortError;
    ReleaseInt14Port(port);
    PortError = error;
    return false;
  }
  return true;
}

void TakeOpenOptions(PortHandle port, uint16_t options) {
  // HasReadAhead trusts this bit, so it must match the ring that exists. Asking for 1077h on a
  // port opened without a ring stores 0077h; taking the bit as asked would send reads through a
  // null InStart.
  port->Options = uint16_t((options & ~OptPrivate) | (port->Options & OptPrivate));
}

bool FormatByte(PortHandle port, uint8_t code, uint8_t parity, uint8_t dataBits,
                uint8_t stopBits, uint8_t& al) {
  static constexpr uint8_t ParityCodes[3] = {0, 1, 3};
  if (parity > ParityEven) {
    Int14RaisePortError(port, ErrBadParity);
    return false;
  }
  // 9600 (code 7), no parity, 8 data bits and 1 stop bit give 7 * 32 + 0 + 0 + 3 = E3h. Codes 8
  // and 9 overflow the byte and wrap to speed fields 0 and 1. Data bits must be 5..8 and stop bits
  // 1..2, or they spill into neighbouring fields.
  al = uint8_t(code * 32 + ParityCodes[parity] * 8 + (stopBits - 1) * 4 + (dataBits - 5));
  return true;
}

void RecordLineSet(PortHandle port, int32_t speed, uint8_t parity, uint8_t dataBits,
                   uint8_t stopBits) {
  if (speed != 0) port->Speed = speed;
  port->Parity = parity;
  port->DataBits = dataBits;
  port->StopBits = stopBits;
}

void RecordLineParams(PortHandle port, int32_t& speed, uint8_t& parity, uint8_t& dataBits,
                      uint8_t& stopBits) {
  speed = port->Speed;
  parity = port->Parity;
  dataBits = port->DataBits;
  stopBits = port->StopBits;
}

bool DeviceStatus(PortHandle port) {
  CallInt14(0x03, port->ComIndex);
  port->ModemStatus = Int14Block.AL();
  port->LineStatus = Int14Block.AH();
  return (Int14Block.AH() & 0x01) != 0;
}

uint8_t Int14ReadLineStatus(PortHandle port) {
  DeviceStatus(port);
  return port->LineStatus;
}
uint8_t Int14ReadModemStatus(PortHandle port) {
  DeviceStatus(port);
  return port->ModemStatus;
}

bool Int14ReceiveReady(PortHandle port) {
  // The device is asked even when the ring holds bytes, which also refreshes ModemStatus and
  // LineStatus.
  bool ready = DeviceStatus(port);
  return ready || (HasReadAhead(port) && port->InCount > 0);
}

uint8_t Int14HardwareFlowState(PortHandle port) { return port->RxFlowLines == 1 ? 1 : 0; }
uint8_t Int14SoftwareFlowState(PortHandle port) { return port->SoftFlowOpts != 0 ? 1 : 0; }

void Int14NoIrq(PortHandle, bool) {}
void Int14NoSave(PortHandle, UartSnapshot&) {}
void Int14NoRestore(PortHandle, const UartSnapshot&) {}
void Int14NoResources(uint8_t, uint16_t, uint8_t, uint8_t) {}

bool AllocateReadAhead(PortHandle port) {
  auto* ring = static_cast<uint8_t*>(pc::GetMem(ReadAheadSize));
  // On failure the record is untouched and InStart stays null, so the port can still be closed
  // normally.
  if (!ring) return false;
  port->InStart = ring;
  port->InEnd = ring + ReadAheadSize;
  EmptyReadAhead(port);
  return true;
}

void EmptyReadAhead(PortHandle port) {
  // Head and tail are equal both when the ring is empty and when it is full; only InCount tells
  // the two apart.
  port->InHead = port->InTail = port->InStart;
  port->InCount = 0;
}

// n must not exceed the unbroken free stretch starting at InHead, since the copy does not wrap;
// only the head does, once it reaches InEnd.
void ReadAheadBlock(PortHandle port, uint16_t n, BlockRead read) {
  uint16_t got = read(port, n);
  if (got > n) got = n;  // never more than the free stretch asked for
  for (uint16_t k = 0; k < got; ++k)
    port->InHead[k] = pc::PeekB(Int14BlockSeg, uint16_t(Int14ReadOfs + k));
  port->InHead += got;
  port->InCount = uint16_t(port->InCount + got);
  if (port->InHead == port->InEnd) port->InHead = port->InStart;
}

void RefillReadAhead(PortHandle port, BlockRead read) {
  if (port->InCount >= ReadAheadSize) return;  // full: head and tail meet over unread bytes
  if (port->InHead < port->InTail) {
    uint16_t n = uint16_t(port->InTail - port->InHead);
    if (n > 0 && DeviceStatus(port)) ReadAheadBlock(port, n, read);
    return;
  }
  // The free part may lie in two pieces. With the tail at 100 and the head at 1000, the first read
  // asks for 24 bytes up to the end. Only if all 24 came does the head wrap to the start, and the
  // second read asks for the 100 bytes below the tail.
  if (DeviceStatus(port)) ReadAheadBlock(port, uint16_t(port->InEnd - port->InHead), read);
  if (port->InHead == port->InStart && port->InTail > port->InStart && DeviceStatus(port))
    ReadAheadBlock(port, uint16_t(port->InTail - port->InStart), read);
}

uint8_t TakeReadAhead(PortHandle port) {
  uint8_t b = *port->InTail++;
  if (port->InTail == port->InEnd) port->InTail = port->InStart;
  --port->InCount;
  return b;
}

uint8_t ReadAheadAt(PortHandle port, uint16_t p) {
  // With the tail at offset 1020, position 10 is 1020 + 9 = 1029, which wraps to offset 5.
  long at = (port->InTail - port->InStart) + (p - 1);
  return port->InStart[at % ReadAheadSize];
}

void ReadAheadReceive(PortHandle port, uint8_t& byte, BlockRead read) {
  // Refilling only an empty ring lets one block read serve many single-byte receives. When nothing
  // arrives, byte keeps its old value.
  if (port->InCount == 0 && DeviceStatus(port)) RefillReadAhead(port, read);
  if (port->InCount > 0) byte = TakeReadAhead(port);
  else Int14RaisePortError(port, ErrNoData);
}

void ReadAheadPeek(PortHandle port, uint8_t& byte, uint16_t position, BlockRead read,
                   uint16_t beyond) {
  // Looking ahead takes nothing out: tail and count stay as they are. Position 0 causes no refill
  // and fails below, as does a position above 1024, which the ring can never hold.
  if (position > port->InCount) RefillReadAhead(port, read);
  if (position == 0 || position > port->InCount) {
    byte = 0xFF;
    Int14RaisePortError(port, beyond);
    return;
  }
  byte = ReadAheadAt(port, position);
}

}  // namespace door
