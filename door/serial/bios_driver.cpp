// The BIOS driver: the four serial services of the PC BIOS (interrupt 14h functions 00h-03h)
// for ports 0..3. No buffers and no flow control of its own; what the BIOS cannot do reports
// "not supported". Its byte output, BiosTransmitByte, is also the reply hook's.
#include "door/serial/int14_port.h"
#include "door/serial/port_driver.h"

namespace door {

namespace {
void Raise(PortHandle port, uint16_t code) { Int14RaisePortError(port, code); }

void BiosOpenPlain(PortHandle& port, uint8_t index, uint16_t, uint16_t) {
  PortError = 0;
  port = nullptr;
  // Without a record there is nothing to raise an error on, so PortError is set directly and port
  // stays null.
  if (index > 3) {
    PortError = ErrNoAnswer;
    return;
  }
  NewInt14Port(port, index, Int14ClosePort, DefaultPortOptions);
}

void BiosSetLineParams(PortHandle port, int32_t speed, uint8_t parity, uint8_t dataBits,
                       uint8_t stopBits) {
  PortError = 0;
  static constexpr int32_t Speeds[8] = {110, 150, 300, 600, 1200, 2400, 4800, 9600};
  // The place in the table is the BIOS speed code: 2400 stops the search at 5. Reaching 8 means
  // the speed is not listed, and the line is left untouched.
  int code = 0;
  while (code < 8 && Speeds[code] != speed) ++code;
  if (code == 8) {
    Raise(port, ErrBadSpeed);
    return;
  }
  uint8_t al = 0;
  // A false from FormatByte ends the call before the BIOS is asked, so the line and the record
  // keep their old settings.
  if (!FormatByte(port, uint8_t(code), parity, dataBits, stopBits, al)) return;
  Int14Block.SetAL(al);
  CallInt14(0x00, port->ComIndex & 7);
  // Function 00h answers with the line status in AH and the modem status in AL.
  port->LineStatus = Int14Block.AH();
  port->ModemStatus = Int14Block.AL();
  port->LineControl = 0;
  port->ModemControl = 0;
  RecordLineSet(port, speed, parity, dataBits, stopBits);  // never 0: 0 has no BIOS code
}

void BiosOpenWithLine(PortHandle& port, uint8_t index, int32_t speed, uint8_t parity,
                      uint8_t dataBits, uint8_t stopBits, uint16_t inSize, uint16_t outSize,
                      uint16_t) {
  OpenInt14WithLine(port, index, speed, parity, dataBits, stopBits, inSize, outSize,
                    BiosOpenPlain, BiosSetLineParams);
}

// The BIOS cannot tell its settings: the speed reads 0.
void BiosReadLineParams(PortHandle port, int32_t& speed, uint8_t& parity, uint8_t& dataBits,
                        uint8_t& stopBits, bool fromDevice) {
  // The recorded settings are the only ones this driver can give; asking the device itself ends in
  // an error.
  if (!fromDevice) {
    RecordLineParams(port, speed, parity, dataBits, stopBits);
    return;
  }
  speed = 0;
  dataBits = 5;
  stopBits = 1;
  Raise(port, ErrNotSupported);
}

void BiosReceiveByte(PortHandle port, uint8_t& byte) {
  PortError = 0;
  // A byte taken early by BiosPeekByte is older than anything the BIOS still has, so it must be
  // handed out first or the input would change order.
  if (port->HeldValid) {
    port->HeldValid = false;
    byte = port->LastByte;
    return;
  }
  CallInt14(0x02, port->ComIndex & 7);  // the BIOS waits up to its own timeout
  // Bit 7 of AH means that no byte came in time; the FFh is a filler, not data.
  if (Int14Block.AH() & 0x80) {
    byte = 0xFF;
    Raise(port, ErrTimedOut);
    return;
  }
  byte = Int14Block.AL();
  port->LineStatus = Int14Block.AH();
  // Bits 1 to 3 are overrun, parity and framing errors. A status of 61h passes, while 63h raises
  // the error, but the byte has already been delivered.
  if (Int14Block.AH() & 0x0E) Raise(port, ErrBiosLineError);
}

bool BiosReceiveReady(PortHandle port) {
  // The status is asked for before the held byte is looked at, so the call is made even when the
  // answer is already known to be yes.
  bool ready = DeviceStatus(port);
  return ready || port->HeldValid;
}

void BiosPeekByte(PortHandle port, uint8_t& byte, uint16_t position) {
  PortError = 0;
  // The record has room for one held byte, so only the next one can be looked at.
  if (position != 1) {
    byte = 0xFF;
    Raise(port, ErrArgument);
    return;
  }
  if (port->HeldValid) {
    byte = port->LastByte;
    return;
  }
  // Testing first keeps a peek on an idle line from waiting for the BIOS timeout.
  if (!BiosReceiveReady(port)) {
    byte = 0xFF;
    Raise(port, ErrNoData);
    return;
  }
  // The BIOS can only take a byte, not look at it, so the peek receives it and holds it for the
  // next BiosReceiveByte. A byte with a line error is held too.
  BiosReceiveByte(port, byte);
  // A receive that timed out brought no byte: there is nothing to hold.
  if (PortError % 10000 == ErrTimedOut % 10000) return;
  port->LastByte = byte;
  port->HeldValid = true;
}

bool BiosTransmitReady(PortHandle port) {
  // Called for the LineStatus tested next; its own result is about receiving and is not used. Bit
  // 6 says that the transmitter is empty.
  DeviceStatus(port);
  return (port->LineStatus & 0x40) != 0;
}

void BiosSetModemLines(PortHandle port, bool, bool) { Raise(port, ErrNotSupported); }
void BiosReadModemLines(PortHandle port, bool& dtr, bool& rts) {
  Raise(port, ErrNotSupported);
  dtr = false;
  rts = false;
}
void BiosSendBreak(PortHandle port) { Raise(port, ErrNotSupported); }
// Stands in the driver table for both hardware and software flow control.
void BiosSetFlow(PortHandle port, bool, uint16_t, uint16_t, uint16_t) { Raise(port, ErrNotSupported); }
uint8_t BiosFlowState(PortHandle port) {
  Raise(port, ErrNotSupported);
  return 0;
}
void BiosSetFlowChars(PortHandle port, uint8_t, uint8_t, bool) { Raise(port, ErrNotSupported); }

void BiosReadBufferCounts(PortHandle, uint16_t& inFree, uint16_t& outFree, uint16_t& inUsed,
                          uint16_t& outUsed) {
  // These are constants and no BIOS call is made, so they tell nothing of waiting input;
  // BiosReceiveReady does.
  inFree = 65535;
  outFree = 65535;
  inUsed = 1;
  outUsed = 0;
}

// The BIOS keeps nothing to flush; a byte held by PeekByte is this driver's only input.
void BiosFlushBuffers(PortHandle port, bool receive, bool) {
  if (receive) port->HeldValid = false;
}
}  // namespace

// InstallDigiDriver fills the same entries, so the installer that ran last decides which driver
// serves the calls.
void InstallBiosDriver() {
  Driver.OpenWithLine = BiosOpenWithLine;
  Driver.OpenPlain = BiosOpenPlain;
  Driver.ClosePort = Int14ClosePort;
  Driver.SetLineParams = BiosSetLineParams;
  Driver.ReadLineParams = BiosReadLineParams;
  Driver.SetModemLines = BiosSetModemLines;
  Driver.ReadModemLines = BiosReadModemLines;
  Driver.ReceiveByte = BiosReceiveByte;
  Driver.PeekByte = BiosPeekByte;
  Driver.TransmitByte = BiosTransmitByte;
  Driver.ReceiveReady = BiosReceiveReady;
  Driver.TransmitReady = BiosTransmitReady;
  Driver.SendBreak = BiosSendBreak;
  Driver.EnableIrq = Int14NoIrq;
  Driver.DisableIrq = Int14NoIrq;
  Driver.SaveUartState = Int14NoSave;
  Driver.RestoreUartState = Int14NoRestore;
  Driver.RaisePortError = Int14RaisePortError;
  Driver.ReadLineStatus = Int14ReadLineStatus;
  Driver.ReadModemStatus = Int14ReadModemStatus;
  Driver.SetHardwareFlow = BiosSetFlow;
  Driver.HardwareFlowState = BiosFlowState;
  Driver.SetSoftwareFlow = BiosSetFlow;
  Driver.SoftwareFlowState = BiosFlowState;
  Driver.SetFlowChars = BiosSetFlowChars;
  Driver.ReadBufferCounts = BiosReadBufferCounts;
  Driver.FlushBuffers = BiosFlushBuffers;
  Driver.SetComResources = Int14NoResources;
}

}  // namespace door
