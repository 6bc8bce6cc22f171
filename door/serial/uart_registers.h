// The 8250-family UART as the drivers program it: register offsets from the base address and
// the bits of each register.
#pragma once
#include <cstdint>

namespace door {

// Register offsets. With LCR's divisor latch bit set, offsets 0 and 1 are the divisor's low and
// high byte.
constexpr uint16_t UartData = 0, UartIer = 1, UartIir = 2, UartFcr = 2, UartLcr = 3, UartMcr = 4,
                   UartLsr = 5, UartMsr = 6, UartScr = 7;
constexpr uint16_t UartDivisorLow = 0, UartDivisorHigh = 1;
// The bits per second of divisor 1 (the 1.8432 MHz clock over 16); divisor = this / speed.
constexpr int32_t UartDivisorBase = 115200;

// Interrupt enable.
constexpr uint8_t IerReceived = 0x01, IerTransmitEmpty = 0x02, IerLineStatus = 0x04, IerModemStatus = 0x08;
constexpr uint8_t IerUnused = 0xF0;  // read as 0 on a UART

// Interrupt identification: bit 0 clear while a cause is pending, the cause in bits 1-2, the
// FIFO in bits 6-7 (11 on a 16550A with its FIFO on).
constexpr uint8_t IirNonePending = 0x01, IirCauseBits = 0x06, IirFifoBits = 0xC0;
constexpr uint8_t IirUnused = 0x30;  // read as 0 on a UART
constexpr uint8_t IirModemStatus = 0x00, IirTransmitEmpty = 0x02, IirReceived = 0x04, IirLineStatus = 0x06;

// FIFO control: the enable, then the receive trigger level in bits 6-7 (1, 4, 8, 14 bytes).
constexpr uint8_t FcrEnable = 0x01, FcrTrigger1 = 0x00, FcrTrigger4 = 0x40, FcrTrigger8 = 0x80, FcrTrigger14 = 0xC0;

// Line control: data bits 5-8 as 0-3, two stop bits, parity in bits 3-5, break, divisor latch.
constexpr uint8_t LcrDataBits = 0x03, LcrTwoStopBits = 0x04, LcrParityBits = 0x38, LcrBreak = 0x40,
                  LcrDivisorLatch = 0x80;

// Modem control.
constexpr uint8_t McrDtr = 0x01, McrRts = 0x02, McrOut2 = 0x08;  // OUT2 gates the IRQ line on a PC
constexpr uint8_t McrUnused = 0xE0;                               // read as 0 on a UART

// Line status.
constexpr uint8_t LsrDataReady = 0x01, LsrOverrun = 0x02, LsrParity = 0x04, LsrFraming = 0x08,
                  LsrBreak = 0x10, LsrThre = 0x20, LsrTemt = 0x40;
constexpr uint8_t LsrErrors = LsrOverrun | LsrParity | LsrFraming;

// Modem status: the change bits, then the levels.
constexpr uint8_t MsrCtsChanged = 0x01, MsrDsrChanged = 0x02, MsrRingEnded = 0x04, MsrDcdChanged = 0x08,
                  MsrCts = 0x10, MsrDsr = 0x20, MsrRi = 0x40, MsrDcd = 0x80;

}  // namespace door
