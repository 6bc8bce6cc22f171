// The UART driver's routines that work on a UART by its I/O base address: which base address,
// IRQ and vector each port index has, the choice of addresses for the third and fourth ports,
// the presence and type tests, the 16550A's FIFO switch, and saving and restoring a UART's
// registers and interrupt vector.
#pragma once
#include <cstdint>

#include "door/serial/port_driver.h"
#include "door/serial/uart_registers.h"

namespace door {

constexpr int ComTableSize = 8;
extern uint16_t ComBaseTable[ComTableSize];
extern uint8_t ComIrqTable[ComTableSize];
extern uint8_t ComVectorTable[ComTableSize];

// Indexes 2 and 3 at open: 0 PS/2 addresses, 1 AT addresses, 2 PS/2 ones on a PS/2 machine
// and AT ones otherwise, 3 the tables as they are.
extern uint8_t Com34Selection;

using UartType = uint8_t;
constexpr UartType UartNone = 0;
constexpr UartType Uart8250B = 1;
constexpr UartType Uart16450 = 2;
constexpr UartType Uart16550 = 3;
constexpr UartType Uart16550A = 4;

// The UART driver's slot 28: base 0, IRQ 0 and vector 0 each keep the table's value; an IRQ
// without a vector gives the IRQ's vector, a vector without an IRQ its IRQ.
void UartSetComResources(uint8_t index, uint16_t base, uint8_t irq, uint8_t vector);
void ApplyCom34Selection(uint8_t index);
bool IsPs2Machine();
bool UartPlausible(uint16_t base);
bool UartIerWritable(uint16_t base);
UartType DetectUartType(uint16_t base, bool checkPresence);
void SetUartFifo(uint16_t base, bool on, uint8_t triggerLevel);
void SnapshotUart(uint16_t base, UartSnapshot& snapshot);
void ApplyUartSnapshot(uint16_t base, const UartSnapshot& snapshot);

}  // namespace door
