// The BIOS keyboard: the type-ahead buffer in the BIOS data area (character and scan code per
// key, as the keyboard interrupt stores them) and interrupt 16h functions 00h/01h/10h/11h.
// An extended key has character 0 (or E0h on the enhanced functions) and its scan code.
#pragma once
#include <cstdint>

namespace pc {

// Scan codes of the keys this system names, as a PC keyboard reports them. Each of the
// shifted, control and alternate function keys runs on from its F1 in the order of F1-F10.
namespace scan {
enum : uint8_t {
  Esc = 0x01, Backspace = 0x0E, Tab = 0x0F, Enter = 0x1C, Space = 0x39,
  F1 = 59, F2, F3, F4, F5, F6, F7, F8, F9, F10,
  Home = 71, Up = 72, PgUp = 73, Left = 75, Centre = 76, Right = 77, End = 79, Down = 80, PgDn = 81,
  Ins = 82, Del = 83,
  ShiftF1 = 84, CtrlF1 = 94, AltF1 = 104,
};
}  // namespace scan

// Stores a key as the keyboard interrupt would; false when the buffer is full.
bool StoreKey(uint8_t character, uint8_t scanCode);
// Whether the buffer has room for another key.
bool KeyBufferHasRoom();

}  // namespace pc
