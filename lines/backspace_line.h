// A caller's line whose Backspace key reaches the door as the PC's: nearly every terminal of
// today (xterm, tmux, telnet, a browser's terminal) sends 7Fh for Backspace, where the door,
// like every code page 437 program, erases on 08h. 7Fh from the caller becomes 08h (a code
// page 437 caller never types its glyph, ⌂, on purpose); everything else passes both ways as
// it is. The UART talks to this line, and this line to the code page layer or the host's line.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lines/line_layer.h"

namespace lines {

constexpr uint8_t DeleteKey = 0x7F;
constexpr uint8_t EraseKey = 0x08;

class BackspaceLine final : public LineLayer {
 public:
  explicit BackspaceLine(pc::SerialLine& far) : LineLayer(far) {}
  size_t Receive(uint8_t* bytes, uint8_t* errors, size_t max) override;
  // What is sent passes as it is.
  pc::SerialLine* SendsTo() override { return far_.SendsTo(); }
};

}  // namespace lines
