// The port layer's start-up: from here on the UART driver is in the table, and the local
// screen's replies go out through the BIOS serial services.
#include "door/serial/port_driver.h"
#include "door/serial/uart_driver.h"

namespace door {

void PortLayerStartup() {
  InstallUartDriver();
  RecordIrqEntries();
  ReplyByteHook = BiosTransmitByte;
}

}  // namespace door
