// Stand-in definition until the port layer (door/serial) is merged; it defines the word itself.
#include "door/util/pending_port.h"

#include "pc/load.h"

uint16_t PortError = 0;

namespace {
const pc::AtLoad reset(pc::PhaseProgram, [] { PortError = 0; });
}  // namespace
