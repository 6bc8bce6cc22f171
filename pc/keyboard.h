// The BIOS keyboard: the type-ahead buffer in the BIOS data area (character and scan code per
// key, as the keyboard interrupt stores them) and interrupt 16h functions 00h/01h/10h/11h.
// An extended key has character 0 (or E0h on the enhanced functions) and its scan code.
#pragma once
#include <cstdint>

namespace pc {

// Stores a key as the keyboard interrupt would; false when the buffer is full.
bool StoreKey(uint8_t character, uint8_t scanCode);
// Whether the buffer has room for another key.
bool KeyBufferHasRoom();

}  // namespace pc
