#include "door/serial/int14_port.h"

#include <new>

#include "pc/load.h"
#include "pc/memory.h"
#include "pc/runtime.h"

pc::Registers Int14Block;

namespace {
const pc::AtLoad reset(pc::PhaseProgram, [] { Int14Block = {}; });
}  // namespace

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
  if (slot > PortTableSlots) {
    pc::FreeMem(memory, sizeof(PortRecord));
    PortError = ErrNoSlot;
    return false;
  }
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
  PortHandle p = port;
  if (!p) return;
  if (p->InStart) pc::FreeMem(p->InStart, ReadAheadSize);
  if (p->TableSlot >= 1 && p->TableSlot <= PortTableSlots && PortTable[p->TableSlot] == p)
    PortTable[p->TableSlot] = nullptr;
  pc::FreeMem(p, sizeof(PortRecord));
  port = nullptr;
}

bool DeviceStatus(PortHandle port) {
  CallInt14(0x03, port->ComIndex);
  port->ModemStatus = Int14Block.AL();
  port->LineStatus = Int14Block.AH();
  return (Int14Block.AH() & 0x01) != 0;
}

bool AllocateReadAhead(PortHandle port) {
  auto* ring = static_cast<uint8_t*>(pc::GetMem(ReadAheadSize));
  if (!ring) return false;
  port->InStart = ring;
  port->InEnd = ring + ReadAheadSize;
  EmptyReadAhead(port);
  return true;
}

void EmptyReadAhead(PortHandle port) {
  port->InHead = port->InTail = port->InStart;
  port->InCount = 0;
}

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
  long at = (port->InTail - port->InStart) + (p - 1);
  return port->InStart[at % ReadAheadSize];
}
