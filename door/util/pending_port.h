// Names of the port layer (door/serial) that the terminal interpreter and the key input use,
// declared here until that layer is merged; its own header replaces this file then.
#pragma once
#include <cstdint>

// An open port, as the port layer hands it out; null is no port.
struct PortRecord;
using PortHandle = PortRecord*;

// The port layer's error word: 0 no error.
extern uint16_t PortError;
