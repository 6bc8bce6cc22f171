// The I/O port bus. Devices claim port ranges; every access is a safe point.
#pragma once
#include <cstdint>

namespace pc {

struct IoDevice {
  uint8_t (*Read)(void* self, uint16_t port);
  void (*Write)(void* self, uint16_t port, uint8_t value);
  void* Self;
};

// Claims ports first..last for a device (a later claim of the same ports replaces it).
void ClaimPorts(uint16_t first, uint16_t last, IoDevice device);
void ReleasePorts(uint16_t first, uint16_t last);

// An unclaimed port reads FFh, as an open bus does, and ignores writes.
uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);

}  // namespace pc
