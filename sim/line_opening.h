// The step the Linux host takes before the program runs for each COM port whose setting is
// given, on the simulated machine's virtual clock: the wait for a listening endpoint's caller
// (here: until the line's carrier is up), then, for a line that asks (",detect"), the question
// to the caller's terminal and the wait for its reply. The clock moves a tick at a time, and at
// each the far end has its turn (farEnd: the caller's terminal answering, a caller coming at a
// given time).
#pragma once
#include <functional>

#include "lines/code_page_line.h"
#include "pc/devices/serial_line.h"
#include "sim/machine.h"

namespace sim {

// line: what the UART will talk to; ask: the code page layer that asks, or null. False when
// the caller did not come within maxWaitSeconds.
bool OpenLineBeforeStart(Machine& m, pc::SerialLine& line, lines::CodePageLine* ask,
                         const std::function<void()>& farEnd = [] {}, double maxWaitSeconds = 3600);

}  // namespace sim
