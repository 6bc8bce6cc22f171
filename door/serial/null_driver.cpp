// The driver for no device: every operation only reports "no device". It is the first driver in
// the table, so every port operation is safe to call before a real driver is installed.
#include "door/serial/port_driver.h"

namespace door {

namespace {

// Only the error word is written. No handle is dereferenced and no error hook is called, so a null
// port is fine for every operation here.
void NoDevice() { PortError = ErrNoDevice; }

// The caller's handle is left as it was, not cleared, so after either open PortError is what tells
// that no port was opened.
void NullOpenWithLine(PortHandle&, uint8_t, int32_t, uint8_t, uint8_t, uint8_t, uint16_t, uint16_t,
                      uint16_t) { NoDevice(); }
void NullOpenPlain(PortHandle&, uint8_t, uint16_t, uint16_t) { NoDevice(); }
void NullClosePort(PortHandle&) { NoDevice(); }
void NullSetLineParams(PortHandle, int32_t, uint8_t, uint8_t, uint8_t) { NoDevice(); }
// The reference parameters are not written, here and in the other operations that answer through
// them. A caller must set them beforehand or check PortError before using them.
void NullReadLineParams(PortHandle, int32_t&, uint8_t&, uint8_t&, uint8_t&, bool) { NoDevice(); }
void NullSetModemLines(PortHandle, bool, bool) { NoDevice(); }
void NullReadModemLines(PortHandle, bool&, bool&) { NoDevice(); }
void NullReceiveByte(PortHandle, uint8_t&) { NoDevice(); }
void NullPeekByte(PortHandle, uint8_t&, uint16_t) { NoDevice(); }
void NullKickTransmitter(PortHandle) { NoDevice(); }
// Never ready, so a loop that waits only for readiness would not end; it has to look at PortError
// or a timer too.
bool NullReceiveReady(PortHandle) { NoDevice(); return false; }
bool NullTransmitReady(PortHandle) { NoDevice(); return false; }
void NullSendBreak(PortHandle) { NoDevice(); }
void NullEnableIrq(PortHandle, bool) { NoDevice(); }
void NullDisableIrq(PortHandle, bool) { NoDevice(); }
void NullSaveUartState(PortHandle, UartSnapshot&) { NoDevice(); }
void NullRestoreUartState(PortHandle, const UartSnapshot&) { NoDevice(); }
uint8_t NullReadLineStatus(PortHandle) { NoDevice(); return 0; }
// A status of 0 has the carrier bit clear, so CarrierPresent answers false under this driver.
uint8_t NullReadModemStatus(PortHandle) { NoDevice(); return 0; }
// Serves both the hardware and the software flow slot, as NullFlowState does for the two state
// queries, because their signatures match.
void NullSetFlow(PortHandle, bool, uint16_t, uint16_t, uint16_t) { NoDevice(); }
uint8_t NullFlowState(PortHandle) { NoDevice(); return 0; }
void NullSetFlowChars(PortHandle, uint8_t, uint8_t, bool) { NoDevice(); }
void NullReadBufferCounts(PortHandle, uint16_t&, uint16_t&, uint16_t&, uint16_t&) { NoDevice(); }
void NullFlushBuffers(PortHandle, bool, bool) { NoDevice(); }
void NullSetComResources(uint8_t, uint16_t, uint8_t, uint8_t) { NoDevice(); }

}  // namespace

// Outside the unnamed namespace because it is declared in the header and also bound to
// ReplyByteHook, apart from its place in the table.
void NullTransmitByte(PortHandle, uint8_t) { NoDevice(); }

// Slot 18 keeps what it had: the null driver never raises an error through it.
void InstallNullDriver() {
  Driver.OpenWithLine = NullOpenWithLine;
  Driver.OpenPlain = NullOpenPlain;
  Driver.ClosePort = NullClosePort;
  Driver.SetLineParams = NullSetLineParams;
  Driver.ReadLineParams = NullReadLineParams;
  Driver.SetModemLines = NullSetModemLines;
  Driver.ReadModemLines = NullReadModemLines;
  Driver.ReceiveByte = NullReceiveByte;
  Driver.PeekByte = NullPeekByte;
  Driver.TransmitByte = NullTransmitByte;
  Driver.KickTransmitter = NullKickTransmitter;
  Driver.ReceiveReady = NullReceiveReady;
  Driver.TransmitReady = NullTransmitReady;
  Driver.SendBreak = NullSendBreak;
  Driver.EnableIrq = NullEnableIrq;
  Driver.DisableIrq = NullDisableIrq;
  Driver.SaveUartState = NullSaveUartState;
  Driver.RestoreUartState = NullRestoreUartState;
  Driver.ReadLineStatus = NullReadLineStatus;
  Driver.ReadModemStatus = NullReadModemStatus;
  Driver.SetHardwareFlow = NullSetFlow;
  Driver.HardwareFlowState = NullFlowState;
  Driver.SetSoftwareFlow = NullSetFlow;
  Driver.SoftwareFlowState = NullFlowState;
  Driver.SetFlowChars = NullSetFlowChars;
  Driver.ReadBufferCounts = NullReadBufferCounts;
  Driver.FlushBuffers = NullFlushBuffers;
  Driver.SetComResources = NullSetComResources;
}

}  // namespace door
