// The Digiboard driver: the port operations as calls of a Digiboard multiport driver's
// interrupt 14h interface.
#pragma once
#include <cstdint>

namespace door {

// Options a Digiboard port opens with. OptPrivate (in the default) gives the port a read-ahead
// buffer filled with block reads; without it every byte is its own call.
extern uint16_t DigiOpenOptions;
constexpr uint16_t DigiDefaultOptions = 0x0077 | 0x1000;

}  // namespace door
