// The UART driver: a PC serial controller programmed directly, up to eight ports at once, each
// with receive and transmit rings filled and drained by its interrupt handler. Its operations
// are the table's once InstallUartDriver has run; the ones below are shared by its files.
#pragma once
#include <cstdint>

#include "door/serial/port_driver.h"
#include "door/serial/uart_registers.h"
#include "pc/cpu/cpu.h"
#include "pc/cpu/io.h"

namespace door {

// Interrupt entries 1..8: entry k serves the port in PortTable slot k.
extern pc::FarPtr IrqEntries[UartSlots + 1];
extern bool IrqEntryInUse[UartSlots + 1];
void RecordIrqEntries();

// Values written to IER: received data, line status and modem status; and the same with the
// transmitter-empty cause while the queue is being sent.
constexpr uint8_t IerIdle = IerReceived | IerLineStatus | IerModemStatus;
constexpr uint8_t IerSending = IerIdle | IerTransmitEmpty;

void UartEnableIrq(PortHandle port, bool setVector);
void UartDisableIrq(PortHandle port, bool restoreVector);
void UartKickTransmitter(PortHandle port);
void UartTransmitByte(PortHandle port, uint8_t byte);
void UartSetModemLines(PortHandle port, bool dtr, bool rts);
void UartSetLineParams(PortHandle port, int32_t speed, uint8_t parity, uint8_t dataBits, uint8_t stopBits);

// Polls of LSR for an empty transmit holding register, about a character's time at 9600 bps
// on a PC's bus. A byte that finds the transmitter still busy then is left to the transmit
// interrupt: a line that takes nothing never holds the program, the handler least of all.
constexpr int ThreWaitPolls = 1000;

// XOFF or XON, from the handler or the main line: written now, or kept for the transmit
// interrupt when the transmitter is busy.
void SendFlowChar(PortHandle port, uint8_t byte);

// The driver's operations for the table, by file.
void InstallUartDataOperations();
void InstallUartFlowOperations();

inline uint8_t UartIn(PortHandle port, uint16_t reg) { return pc::PortIn(uint16_t(port->BaseAddress + reg)); }
inline void UartOut(PortHandle port, uint16_t reg, uint8_t v) { pc::PortOut(uint16_t(port->BaseAddress + reg), v); }

// Ring positions move on by one and return to the start at the end.
inline void AdvanceRing(uint8_t*& position, uint8_t* start, uint8_t* end) {
  if (++position == end) position = start;
}

// The transmit steps below run for every byte sent, in the main line and in the handler: they
// are inline there.

// Polls LSR until one of the bits is set, at most ThreWaitPolls times; false when none came.
inline bool LineStatusWithin(PortHandle port, uint8_t bits) {
  for (int i = 0; i < ThreWaitPolls; ++i)
    if (UartIn(port, UartLsr) & bits) return true;
  return false;
}

// Waits (at most ThreWaitPolls) for the holding register and writes the byte; false when the
// transmitter stayed busy and nothing was written.
inline bool WriteThrWhenEmpty(PortHandle port, uint8_t byte) {
  if (!LineStatusWithin(port, LsrThre)) return false;
  if (port->ThreIrqOn) port->TxIdle = false;
  UartOut(port, UartData, byte);
  return true;
}

// Sends the byte at the transmit ring's tail unless flow control holds it; a transmitter still
// busy leaves it queued for the transmit interrupt.
inline void SendNextQueued(PortHandle port) {
  if (((port->ModemStatus ^ port->CtsDsrGo) & port->CtsDsrMask) != 0) {
    port->TxBlock = 1;
    return;
  }
  if (port->SoftFlowOpts & SoftFlowObey) {
    port->TxBlock = 2;
    if (port->TxHeldByXoff) return;
  }
  UartOut(port, UartIer, IerSending);
  port->ThreIrqOn = true;
  port->TxBlock = 0;
  if (!WriteThrWhenEmpty(port, *port->OutTail)) {
    port->TxIdle = false;  // sent by the transmit interrupt once the line takes bytes again
    return;
  }
  --port->OutCount;
  AdvanceRing(port->OutTail, port->OutStart, port->OutEnd);
}

}  // namespace door
