#include "sim/line_opening.h"

namespace sim {

namespace {
constexpr int64_t Tick = 54925;  // microseconds: a BIOS tick
}  // namespace

bool OpenLineBeforeStart(Machine& m, pc::SerialLine& line, lines::CodePageLine* ask,
                         const std::function<void()>& farEnd, double maxWaitSeconds) {
  const int64_t until = m.Now() + int64_t(maxWaitSeconds * 1e6);
  for (;;) {
    farEnd();
    if (line.ModemInputs() & pc::LineDcd) break;
    if (m.Now() >= until) return false;
    m.PassTime(Tick);
  }
  if (!ask) return true;
  ask->Ask();
  for (;;) {
    farEnd();
    if (ask->Listen()) break;
    m.PassTime(Tick);
  }
  farEnd();  // the far end sees the question's drawing erased
  return true;
}

}  // namespace sim
