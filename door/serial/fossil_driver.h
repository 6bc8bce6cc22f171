// The FOSSIL driver: the port operations as calls of a resident FOSSIL on interrupt 14h.
#pragma once
#include <cstdint>

namespace door {

// Options a FOSSIL port opens with. With OptPrivate added the driver keeps a read-ahead
// buffer that it fills with block reads; the default has none.
extern uint16_t FossilOpenOptions;
constexpr uint16_t FossilDefaultOptions = 0x0077 | 0xA000;

}  // namespace door
