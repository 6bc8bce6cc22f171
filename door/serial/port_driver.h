// The port layer: one table of port operations with interchangeable drivers (UART, FOSSIL,
// BIOS interrupt 14h, Digiboard, none), the record of an open port, the global error word and
// the operations written once on top of the table.
//
// Exactly one driver is in the table at a time; the door calls the operations through the
// wrappers below (OpenPlain, ReceiveByte, ...), which go through the table. A driver's own code
// calls its own operations directly.
#pragma once
#include <cstdint>

#include "door/serial/uart_registers.h"
#include "door/util/timers.h"
#include "pc/cpu/cpu.h"
#include "pc/runtime/counted_string.h"

namespace door {

// ---------------------------------------------------------------------------------------------
// Device type: which driver the door's port opening installs.
using DeviceType = uint8_t;
constexpr DeviceType DeviceUart = 1;
constexpr DeviceType DeviceFossil = 2;
constexpr DeviceType DeviceInt14 = 3;
constexpr DeviceType DeviceDigi14 = 4;

// ---------------------------------------------------------------------------------------------
// The error word. 0 is no error; codes of 10000 and more carry a class in the ten-thousands
// digit, the code proper is the value modulo 10000.
extern uint16_t PortError;

constexpr uint16_t ErrNoMemory = 8;
constexpr uint16_t ErrNoSlot = 2900;
constexpr uint16_t ErrNoDataPlain = 2922;
constexpr uint16_t ErrWaitTimedOut = 2923;
constexpr uint16_t ErrWaitAborted = 2926;
constexpr uint16_t ErrNoFossil = 2950;
constexpr uint16_t ErrDigiRefused = 2960;
constexpr uint16_t ErrNoAnswer = 8900;
constexpr uint16_t ErrBufferSize = 8901;
constexpr uint16_t ErrBadSpeed = 8903;
constexpr uint16_t ErrNotSupportedValue = 8904;
constexpr uint16_t ErrNoDevice = 8905;
constexpr uint16_t ErrNoUart = 8906;
constexpr uint16_t ErrBadParity = 8907;
constexpr uint16_t ErrOverrun = 12901;
constexpr uint16_t ErrParity = 12902;
constexpr uint16_t ErrFraming = 12903;
constexpr uint16_t ErrBiosTxTimeout = 12910;
constexpr uint16_t ErrBiosLineError = 12911;
constexpr uint16_t ErrBufferFull = 12921;
constexpr uint16_t ErrNoData = 12922;
constexpr uint16_t ErrTimedOut = 12923;
constexpr uint16_t ErrIncompleteLine = 12924;
constexpr uint16_t ErrLineTooLong = 12925;
constexpr uint16_t ErrAborted = 12926;
constexpr uint16_t ErrDigiFailed = 12960;
constexpr uint16_t ErrFlowThresholds = 18901;
constexpr uint16_t ErrSpeedRange = 18903;
constexpr uint16_t ErrArgument = 18904;
constexpr uint16_t ErrNoOwnBuffer = 18910;
constexpr uint16_t ErrNotSupported = 18911;

// The code proper, without its class: PlainCode(ErrNoData) == ErrNoDataPlain.
constexpr uint16_t PlainCode(uint16_t code) { return uint16_t(code % 10000); }

// ---------------------------------------------------------------------------------------------
// Port options (PortRecord.Options).
constexpr uint16_t OptNoLineCheck = 0x0001;
constexpr uint16_t OptKeepTerminator = 0x0002;
constexpr uint16_t OptFoldCase = 0x0008;
constexpr uint16_t OptRestoreOnClose = 0x0010;
constexpr uint16_t OptDropDtrOnClose = 0x0020;
constexpr uint16_t OptRaiseDtrRts = 0x0040;
constexpr uint16_t OptPrivate = 0x1000;       // UART: IRQ on the second controller; FOSSIL, Digi: read-ahead
constexpr uint16_t OptExactOutFree = 0x4000;
constexpr uint16_t OptOutFreeAdjust = 0x8000;
constexpr uint16_t DefaultPortOptions = 0x0077;
constexpr uint16_t ProtectedOptions = 0x1000;

// Line parameters: parity codes.
constexpr uint8_t ParityNone = 0, ParityOdd = 1, ParityEven = 2, ParityMark = 3, ParitySpace = 4;

// ---------------------------------------------------------------------------------------------
// A UART's registers and interrupt vector as found (saved and written back by the UART driver).
struct UartSnapshot {
  uint8_t Ier = 0;
  uint8_t Mcr = 0;
  uint8_t Lcr = 0;
  uint8_t DivisorLow = 0;
  uint8_t DivisorHigh = 0;
  uint8_t FifoState = 0;    // the IIR as read (bits 6-7 matter); only read for a 16550A
  pc::FarPtr Vector = 0;    // only filled when the base address is in ComBaseTable
};

// ---------------------------------------------------------------------------------------------
// The state of an open port. Created by a driver's OpenPlain, released by its ClosePort; the
// rest of the door holds only the handle.
struct PortRecord;
using PortHandle = PortRecord*;

using PortErrorHook = void (*)(uint32_t userData, uint16_t code);
using PortAbortCheck = bool (*)();
using PortCloseProc = void (*)(PortHandle& port);

struct PortRecord {
  uint16_t BaseAddress;
  uint16_t Options;
  uint16_t InSize;          // 65535 when the device keeps its own buffer and reports no size
  uint16_t InCount;
  uint16_t OutSize;
  uint16_t OutCount;
  uint16_t OverflowCount;
  uint16_t XoffAt, XonAt;
  uint16_t HwStopAt, HwResumeAt;
  int32_t Speed;
  uint8_t* InStart;         // receive (or read-ahead) ring: start, next write, next read, start + size
  uint8_t* InHead;
  uint8_t* InTail;
  uint8_t* InEnd;
  uint8_t* OutStart;        // transmit ring, same meaning
  uint8_t* OutHead;
  uint8_t* OutTail;
  uint8_t* OutEnd;
  uint8_t ComIndex;         // 0 = first port
  uint8_t Vector;
  uint8_t Irq;
  uint8_t IerValue;
  uint8_t TableSlot;        // 1..36
  uint8_t IrqEntryNo;       // 1..8
  uint8_t ModemStatus;      // bit 7 carrier; change bits 0, 1, 3 kept until taken
  uint8_t ModemControl;     // bit 0 DTR, bit 1 RTS, bit 3 OUT2
  uint8_t LineStatus;
  uint8_t LineControl;
  uint8_t SoftFlowOpts;     // bit 0 send XOFF/XON, bit 1 obey XOFF/XON from the remote
  bool TxHeldByXoff;
  bool XoffSent;
  bool FlowCharWaiting;     // a flow character found the transmitter busy: the transmit
  uint8_t WaitingFlowChar;  // interrupt sends it before the next queued byte
  uint8_t XonChar, XoffChar;
  bool TxIdle;
  bool BufferedTx;
  bool ThreIrqOn;
  bool OwnRxBuffer;
  bool Is8250B;
  uint8_t Parity, DataBits, StopBits;
  uint8_t LastByte;
  uint8_t TxBlock;          // 0 not stopped, 1 hardware flow, 2 XOFF
  uint8_t CtsDsrGo;
  uint8_t CtsDsrMask;
  uint8_t RxFlowLevels;
  uint8_t RxFlowLines;
  bool RxHeld;
  bool HeldValid;
  bool PlainCodes;
  PortCloseProc CloseProc;
  PortErrorHook ErrorHook;
  uint32_t ErrorHookData;
  PortAbortCheck AbortCheck;
  UartSnapshot Snapshot;
};

// The abort check every port has at open: never aborts.
bool NeverAbort();

// ---------------------------------------------------------------------------------------------
// The operation table: 29 slots, in this order.
struct PortDriver {
  /* 0 */ void (*OpenWithLine)(PortHandle& port, uint8_t index, int32_t speed, uint8_t parity,
                               uint8_t dataBits, uint8_t stopBits, uint16_t inSize,
                               uint16_t outSize, uint16_t options);
  /* 1 */ void (*OpenPlain)(PortHandle& port, uint8_t index, uint16_t inSize, uint16_t outSize);
  /* 2 */ void (*ClosePort)(PortHandle& port);
  /* 3 */ void (*SetLineParams)(PortHandle port, int32_t speed, uint8_t parity, uint8_t dataBits,
                                uint8_t stopBits);
  /* 4 */ void (*ReadLineParams)(PortHandle port, int32_t& speed, uint8_t& parity,
                                 uint8_t& dataBits, uint8_t& stopBits, bool fromDevice);
  /* 5 */ void (*SetModemLines)(PortHandle port, bool dtr, bool rts);
  /* 6 */ void (*ReadModemLines)(PortHandle port, bool& dtr, bool& rts);
  /* 7 */ void (*ReceiveByte)(PortHandle port, uint8_t& byte);
  /* 8 */ void (*PeekByte)(PortHandle port, uint8_t& byte, uint16_t position);
  /* 9 */ void (*TransmitByte)(PortHandle port, uint8_t byte);
  /* 10 */ void (*KickTransmitter)(PortHandle port);
  /* 11 */ bool (*ReceiveReady)(PortHandle port);
  /* 12 */ bool (*TransmitReady)(PortHandle port);
  /* 13 */ void (*SendBreak)(PortHandle port);
  /* 14 */ void (*EnableIrq)(PortHandle port, bool setVector);
  /* 15 */ void (*DisableIrq)(PortHandle port, bool restoreVector);
  /* 16 */ void (*SaveUartState)(PortHandle port, UartSnapshot& snapshot);
  /* 17 */ void (*RestoreUartState)(PortHandle port, const UartSnapshot& snapshot);
  /* 18 */ void (*RaisePortError)(PortHandle port, uint16_t code);
  /* 19 */ uint8_t (*ReadLineStatus)(PortHandle port);
  /* 20 */ uint8_t (*ReadModemStatus)(PortHandle port);
  /* 21 */ void (*SetHardwareFlow)(PortHandle port, bool enable, uint16_t stopAt,
                                  uint16_t resumeAt, uint16_t options);
  /* 22 */ uint8_t (*HardwareFlowState)(PortHandle port);
  /* 23 */ void (*SetSoftwareFlow)(PortHandle port, bool enable, uint16_t stopAt,
                                  uint16_t resumeAt, uint16_t options);
  /* 24 */ uint8_t (*SoftwareFlowState)(PortHandle port);
  /* 25 */ void (*SetFlowChars)(PortHandle port, uint8_t xon, uint8_t xoff, bool release);
  /* 26 */ void (*ReadBufferCounts)(PortHandle port, uint16_t& inFree, uint16_t& outFree,
                                   uint16_t& inUsed, uint16_t& outUsed);
  /* 27 */ void (*FlushBuffers)(PortHandle port, bool receive, bool transmit);
  /* 28 */ void (*SetComResources)(uint8_t index, uint16_t base, uint8_t irq, uint8_t vector);
};
constexpr int PortDriverSlots = 29;
static_assert(sizeof(PortDriver) == PortDriverSlots * sizeof(void (*)()));

// The installed driver.
extern PortDriver Driver;

// Flow options of SetHardwareFlow and SetSoftwareFlow.
constexpr uint16_t FlowRxDtr = 0x0001;      // hardware: receive flow on DTR; software: send XOFF/XON
constexpr uint16_t FlowRxRts = 0x0002;      // hardware: receive flow on RTS; software: obey XOFF/XON
constexpr uint16_t FlowTxDsr = 0x0004;
constexpr uint16_t FlowTxCts = 0x0008;
constexpr uint16_t FlowDtrLow = 0x0010;
constexpr uint16_t FlowRtsLow = 0x0020;
constexpr uint16_t FlowDsrLow = 0x0040;
constexpr uint16_t FlowCtsLow = 0x0080;
// SoftFlowOpts, as SetSoftwareFlow takes them: send XOFF/XON as the receive buffer fills and
// drains; obey XOFF/XON from the remote.
constexpr uint8_t SoftFlowSend = 0x01, SoftFlowObey = 0x02;

// The operations through the table.
inline void OpenWithLine(PortHandle& port, uint8_t index, int32_t speed, uint8_t parity,
                         uint8_t dataBits, uint8_t stopBits, uint16_t inSize, uint16_t outSize,
                         uint16_t options) {
  Driver.OpenWithLine(port, index, speed, parity, dataBits, stopBits, inSize, outSize, options);
}
inline void OpenPlain(PortHandle& port, uint8_t index, uint16_t inSize, uint16_t outSize) {
  Driver.OpenPlain(port, index, inSize, outSize);
}
inline void ClosePort(PortHandle& port) { Driver.ClosePort(port); }
inline void SetLineParams(PortHandle port, int32_t speed, uint8_t parity, uint8_t dataBits,
                          uint8_t stopBits) {
  Driver.SetLineParams(port, speed, parity, dataBits, stopBits);
}
inline void ReadLineParams(PortHandle port, int32_t& speed, uint8_t& parity, uint8_t& dataBits,
                           uint8_t& stopBits, bool fromDevice) {
  Driver.ReadLineParams(port, speed, parity, dataBits, stopBits, fromDevice);
}
inline void SetModemLines(PortHandle port, bool dtr, bool rts) { Driver.SetModemLines(port, dtr, rts); }
inline void ReadModemLines(PortHandle port, bool& dtr, bool& rts) { Driver.ReadModemLines(port, dtr, rts); }
inline void ReceiveByte(PortHandle port, uint8_t& byte) { Driver.ReceiveByte(port, byte); }
inline void PeekByte(PortHandle port, uint8_t& byte, uint16_t position) {
  Driver.PeekByte(port, byte, position);
}
inline void TransmitByte(PortHandle port, uint8_t byte) { Driver.TransmitByte(port, byte); }
inline void KickTransmitter(PortHandle port) { Driver.KickTransmitter(port); }
inline bool ReceiveReady(PortHandle port) { return Driver.ReceiveReady(port); }
inline bool TransmitReady(PortHandle port) { return Driver.TransmitReady(port); }
inline void SendBreak(PortHandle port) { Driver.SendBreak(port); }
inline void EnableIrq(PortHandle port, bool setVector) { Driver.EnableIrq(port, setVector); }
inline void DisableIrq(PortHandle port, bool restoreVector) { Driver.DisableIrq(port, restoreVector); }
inline void SaveUartState(PortHandle port, UartSnapshot& s) { Driver.SaveUartState(port, s); }
inline void RestoreUartState(PortHandle port, const UartSnapshot& s) { Driver.RestoreUartState(port, s); }
// Through slot 18; while the slot is empty (before any driver that fills it is installed) the
// code is only stored.
void RaisePortError(PortHandle port, uint16_t code);
inline uint8_t ReadLineStatus(PortHandle port) { return Driver.ReadLineStatus(port); }
inline uint8_t ReadModemStatus(PortHandle port) { return Driver.ReadModemStatus(port); }
inline void SetHardwareFlow(PortHandle port, bool enable, uint16_t stopAt, uint16_t resumeAt,
                            uint16_t options) {
  Driver.SetHardwareFlow(port, enable, stopAt, resumeAt, options);
}
inline uint8_t HardwareFlowState(PortHandle port) { return Driver.HardwareFlowState(port); }
inline void SetSoftwareFlow(PortHandle port, bool enable, uint16_t stopAt, uint16_t resumeAt,
                            uint16_t options) {
  Driver.SetSoftwareFlow(port, enable, stopAt, resumeAt, options);
}
inline uint8_t SoftwareFlowState(PortHandle port) { return Driver.SoftwareFlowState(port); }
inline void SetFlowChars(PortHandle port, uint8_t xon, uint8_t xoff, bool release) {
  Driver.SetFlowChars(port, xon, xoff, release);
}
inline void ReadBufferCounts(PortHandle port, uint16_t& inFree, uint16_t& outFree,
                             uint16_t& inUsed, uint16_t& outUsed) {
  Driver.ReadBufferCounts(port, inFree, outFree, inUsed, outUsed);
}
inline void FlushBuffers(PortHandle port, bool receive, bool transmit) {
  Driver.FlushBuffers(port, receive, transmit);
}
inline void SetComResources(uint8_t index, uint16_t base, uint8_t irq, uint8_t vector) {
  Driver.SetComResources(index, base, irq, vector);
}

// The drivers' slot 18. UART: with PlainCodes the stored code is reduced modulo 10000.
// FOSSIL, BIOS and Digiboard: the same, but only when an error hook was called.
void UartRaisePortError(PortHandle port, uint16_t code);
void Int14RaisePortError(PortHandle port, uint16_t code);

// ---------------------------------------------------------------------------------------------
// The port table: slots 1..36, each empty or holding an open port. UART ports take slots 1..8
// (the slot is also the port's interrupt entry), the other drivers' ports 9..36.
constexpr int PortTableSlots = 36;
constexpr int UartSlots = 8;
extern PortHandle PortTable[PortTableSlots + 1];  // index 0 unused
void EmptyPortTable();

// ---------------------------------------------------------------------------------------------
// Installing a driver writes its operations into the table; open ports are not touched.
void InstallNullDriver();
void InstallUartDriver();
void InstallFossilDriver();
void InstallBiosDriver();
void InstallDigiDriver();

// The null driver's byte output: the first binding of ReplyByteHook.
void NullTransmitByte(PortHandle port, uint8_t byte);
// The BIOS driver's byte output (interrupt 14h function 01h for the port's ComIndex): the final
// binding of ReplyByteHook, whichever driver carries the call.
void BiosTransmitByte(PortHandle port, uint8_t byte);

// The output the local screen answers cursor-position requests through.
extern void (*ReplyByteHook)(PortHandle port, uint8_t byte);

// ---------------------------------------------------------------------------------------------
// Start-up. The utility start-up installs the null driver, empties the table, installs the
// exit step that runs CloseAllPorts and binds ReplyByteHook to NullTransmitByte; then the port
// layer's own start-up installs the UART driver, records its interrupt entries and binds
// ReplyByteHook to BiosTransmitByte.
void BindReplyByteHookToNull();
void PortLayerStartup();

// ---------------------------------------------------------------------------------------------
// A set of terminator characters: bit c mod 8 of byte c div 8 for character c.
struct TerminatorSet {
  uint8_t Bits[32] = {};
  bool Has(uint8_t c) const { return (Bits[c >> 3] >> (c & 7)) & 1; }
  void Add(uint8_t c) { Bits[c >> 3] = uint8_t(Bits[c >> 3] | 1 << (c & 7)); }
  bool Empty() const {
    for (uint8_t b : Bits)
      if (b) return false;
    return true;
  }
};

using PortLine = pc::CountedString<255>;


// ---------------------------------------------------------------------------------------------
// Operations written once for all drivers, through the table.
void FlushInput(PortHandle port);
void FlushOutput(PortHandle port);
uint16_t InputCount(PortHandle port);
// The modem status; afterwards the record keeps only the bits of mask (the change bits are taken).
// Interrupts stay off from the read to the masking: a change the handler recorded in between
// would be masked away unseen. The output asks for the carrier at every character: inline.
inline uint8_t TakeModemStatus(PortHandle port, uint8_t mask) {
  uint16_t flags = pc::SaveFlags();
  pc::Cli();
  uint8_t status = ReadModemStatus(port);
  if (port) port->ModemStatus = uint8_t(status & mask);
  pc::RestoreFlags(flags);
  return status;
}
inline bool CarrierPresent(PortHandle port) { return (TakeModemStatus(port, 0xFF) & MsrDcd) != 0; }
uint16_t PortBaseAddress(PortHandle port);
void SetPortOptions(PortHandle port, uint16_t bits);
void ClearPortOptions(PortHandle port, uint16_t bits);
// The speed code of the FOSSIL and Digiboard drivers.
bool SpeedCode(int32_t speed, uint8_t& code);
void FoldTerminatorCase(TerminatorSet& set);
bool WaitEnded(PortHandle port, const TickTimer& timer);
bool LineWaiting(PortHandle port, uint8_t maxLength, const TerminatorSet& set);
void ReceiveByteTimed(PortHandle port, uint8_t& byte, uint16_t ticks);
void ReceiveLine(PortHandle port, PortLine& line, uint8_t maxLength, const TerminatorSet& set);
void ReceiveLineTimed(PortHandle port, PortLine& line, uint8_t maxLength,
                      const TerminatorSet& set, uint16_t ticks);
// The layer's exit step: every open port is closed by its own driver.
void CloseAllPorts();

}  // namespace door
