// The 8250-family UART's registers as the chip has them: offsets from the base address and the
// bits of each register. The door's drivers name the same registers and bits in the same words
// (door/serial/uart_registers.h): this is the chip's side of them.
#pragma once
#include <cstdint>

namespace pc {

// Register offsets. With LCR's divisor latch bit set, offsets 0 and 1 are the divisor's low and
// high byte; offset 2 reads as IIR and is written as FCR.
enum : uint8_t { UartData = 0, UartIer = 1, UartIir = 2, UartFcr = 2, UartLcr = 3, UartMcr = 4, UartLsr = 5,
                 UartMsr = 6, UartScr = 7 };

// Interrupt enable.
constexpr uint8_t IerReceived = 0x01, IerTransmitEmpty = 0x02, IerLineStatus = 0x04, IerModemStatus = 0x08;
constexpr uint8_t IerBits = 0x0F;  // the rest read as 0

// Interrupt identification: bit 0 set while no cause is pending, the cause in bits 1-3, the
// FIFO in bits 6-7 (10 on a 16550, 11 on a 16550A with its FIFO on).
constexpr uint8_t IirNonePending = 0x01, IirModemStatus = 0x00, IirTransmitEmpty = 0x02, IirReceived = 0x04,
                  IirLineStatus = 0x06, IirCharacterTimeout = 0x0C;
constexpr uint8_t IirFifo16550 = 0x80, IirFifo16550A = 0xC0;

// FIFO control: the enable, the two clears, the receive trigger level in bits 6-7.
constexpr uint8_t FcrEnable = 0x01, FcrClearReceive = 0x02, FcrClearTransmit = 0x04;
constexpr int FcrTriggerShift = 6;

// Line control: the format (data bits, stop bits, parity) in bits 0-5, break, divisor latch.
constexpr uint8_t LcrFormatBits = 0x3F, LcrBreak = 0x40, LcrDivisorLatch = 0x80;
constexpr uint8_t Lcr8N1 = 0x03;  // 8 data bits, no parity, 1 stop bit

// Modem control: DTR, RTS, OUT1, OUT2 (which gates the IRQ line on a PC), loop; the rest read 0.
constexpr uint8_t McrDtr = 0x01, McrRts = 0x02, McrOut2 = 0x08;
constexpr uint8_t McrBits = 0x1F;

// Line status. The errors are latched until LSR is read; break is latched with them.
constexpr uint8_t LsrDataReady = 0x01, LsrOverrun = 0x02, LsrParity = 0x04, LsrFraming = 0x08, LsrBreak = 0x10,
                  LsrThre = 0x20, LsrTemt = 0x40, LsrFifoError = 0x80;
constexpr uint8_t LsrErrors = LsrOverrun | LsrParity | LsrFraming;

// Modem status: the change bits, then the levels.
constexpr uint8_t MsrCtsChanged = 0x01, MsrDsrChanged = 0x02, MsrRingEnded = 0x04, MsrDcdChanged = 0x08;
constexpr uint8_t MsrChangeBits = 0x0F, MsrLevels = 0xF0;

}  // namespace pc
