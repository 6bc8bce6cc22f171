// Which PC this is: the BIOS model byte at F000:FFFE and the system configuration table that
// interrupt 15h function C0h returns (PS/2 machines and later ATs). An AT (FCh, submodel 00h)
// by default.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint16_t BiosRomSeg = 0xF000;
constexpr uint16_t ModelByteOfs = 0xFFFE;
constexpr uint16_t ConfigTableOfs = 0xE6F5;

// Sets the model and submodel bytes; configCall false makes interrupt 15h function C0h
// unsupported (carry set, AH 86h), as on the PC and XT.
void SetSystemModel(uint8_t model, uint8_t submodel, bool configCall = true);

}  // namespace pc
