// PC models a simulated machine can be: the BIOS model and submodel bytes, whether the BIOS
// answers the configuration call, and where a PS/2 puts its third and fourth serial ports.
#pragma once
#include <cstdint>

namespace sim {

struct PcModel {
  uint8_t Model;
  uint8_t Submodel;
  bool ConfigCall;  // interrupt 15h function C0h answered
  bool Ps2Ports;    // COM3 and COM4 at 3220h and 3228h on IRQ 3
};

inline constexpr PcModel PcXt{0xFE, 0x00, false, false};
inline constexpr PcModel PcOriginal{0xFF, 0x00, false, false};
inline constexpr PcModel PcAt{0xFC, 0x00, true, false};
inline constexpr PcModel Ps2Model30{0xFA, 0x00, true, true};
inline constexpr PcModel Ps2Model50{0xFC, 0x04, true, true};
inline constexpr PcModel Ps2Model80{0xF8, 0x00, true, true};

// Makes the machine that model (after sim::Machine is built, before the program starts).
void UseModel(const PcModel& model);

}  // namespace sim
