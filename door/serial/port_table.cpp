// The layer's global state: the installed driver, the error word, the port table and the reply
// hook; the error reporting of the drivers; closing every open port at exit.
#include "door/serial/port_driver.h"

#include "pc/machine/load.h"

namespace door {

PortDriver Driver;
uint16_t PortError;
PortHandle PortTable[PortTableSlots + 1];
void (*ReplyByteHook)(PortHandle port, uint8_t byte);

namespace {
const pc::AtLoad reset(pc::PhaseProgram, [] {
  Driver = PortDriver{};
  PortError = 0;
  EmptyPortTable();
  ReplyByteHook = nullptr;
});

// Stores the code and tells the port's hook; whether the stored code loses its class is the
// caller's rule.
bool StoreAndReport(PortHandle port, uint16_t code) {
  PortError = code;
  if (port && port->ErrorHook) {
    port->ErrorHook(port->ErrorHookData, code);
    return true;
  }
  return false;
}
}  // namespace

bool NeverAbort() { return false; }

void RaisePortError(PortHandle port, uint16_t code) {
  if (Driver.RaisePortError)
    Driver.RaisePortError(port, code);
  else
    PortError = code;
}

void UartRaisePortError(PortHandle port, uint16_t code) {
  StoreAndReport(port, code);
  if (port && port->PlainCodes) PortError = PortError % 10000;
}

void Int14RaisePortError(PortHandle port, uint16_t code) {
  if (StoreAndReport(port, code) && port->PlainCodes) PortError = PortError % 10000;
}

void EmptyPortTable() {
  for (PortHandle& slot : PortTable) slot = nullptr;
}

void CloseAllPorts() {
  for (int slot = 1; slot <= PortTableSlots; ++slot)
    if (PortTable[slot] && PortTable[slot]->CloseProc) PortTable[slot]->CloseProc(PortTable[slot]);
}

void BindReplyByteHookToNull() { ReplyByteHook = NullTransmitByte; }

}  // namespace door
