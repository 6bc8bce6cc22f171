// The I/O port bus. Devices claim port ranges; every access is a safe point.
#pragma once
#include <cstdint>

#include "pc/cpu/cpu.h"

namespace pc {

struct IoDevice {
  uint8_t (*Read)(void* self, uint16_t port);
  void (*Write)(void* self, uint16_t port, uint8_t value);
  void* Self;
};

// Claims ports first..last for a device (a later claim of the same ports replaces it).
void ClaimPorts(uint16_t first, uint16_t last, IoDevice device);
void ReleasePorts(uint16_t first, uint16_t last);

// Every port's device (empty where none claimed it).
extern IoDevice Bus[0x10000];

// An unclaimed port reads FFh, as an open bus does, and ignores writes.
inline uint8_t PortIn(uint16_t port) {
  const IoDevice& d = Bus[port];
  uint8_t v = d.Read ? d.Read(d.Self, port) : 0xFF;
  SafePoint();  // an interrupt is taken after the instruction
  return v;
}

inline void PortOut(uint16_t port, uint8_t value) {
  const IoDevice& d = Bus[port];
  if (d.Write) d.Write(d.Self, port, value);
  SafePoint();
}

}  // namespace pc
