// A layer in front of another line (the far one), between a COM port's UART and the host's line
// to the caller: what a layer does not change passes through to the far line.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/devices/serial_line.h"

namespace lines {

class LineLayer : public pc::SerialLine {
 public:
  explicit LineLayer(pc::SerialLine& far) : far_(far) {}
  size_t Receive(uint8_t* bytes, uint8_t* errors, size_t max) override { return far_.Receive(bytes, errors, max); }
  size_t Send(const uint8_t* bytes, size_t n) override { return far_.Send(bytes, n); }
  uint8_t ModemInputs() override { return far_.ModemInputs(); }
  void SetModemControl(bool dtr, bool rts) override { far_.SetModemControl(dtr, rts); }
  void SetFormat(uint32_t bitsPerSecond, uint8_t lineControl) override { far_.SetFormat(bitsPerSecond, lineControl); }
  void SetBreak(bool on) override { far_.SetBreak(on); }
  void InitialFormat(uint32_t& bitsPerSecond, uint8_t& lineControl) override {
    far_.InitialFormat(bitsPerSecond, lineControl);
  }

 protected:
  pc::SerialLine& far_;
};

}  // namespace lines
