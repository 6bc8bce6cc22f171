// The Digiboard driver: BIOS-style byte calls plus the board driver's extended functions for
// line set-up, modem control, block reads, buffer counts and flow control. A refusal by the
// board driver (AH or DH FFh) reports 12960 and leaves the record as it was.
#include "door/serial/digi_driver.h"

#include "door/serial/int14_port.h"
#include "door/serial/port_driver.h"
#include "pc/machine/load.h"

namespace door {

// The options DigiOpenPlain gives a new port record; the program's load puts the default back.
uint16_t DigiOpenOptions = DigiDefaultOptions;

namespace {
const pc::AtLoad reset(pc::PhaseProgram, [] { DigiOpenOptions = DigiDefaultOptions; });

void Raise(PortHandle port, uint16_t code) { Int14RaisePortError(port, code); }
bool Refused() { return Int14Block.AH() == 0xFF; }
// Where AX brings back a count, AH is part of the number: FF00h is a possible count, not a
// refusal. The calls that return sizes or counts are therefore judged by DH.
bool CountRefused() { return Int14Block.DH() == 0xFF; }

// Handed to the read-ahead routines as their way to fetch. The board driver writes up to CX bytes
// at ES:BX, the shared read block, and AX is passed back as the result.
uint16_t DigiBlockRead(PortHandle port, uint16_t most) {
  Int14Block.CX = most;
  Int14Block.ES = Int14BlockSeg;
  Int14Block.BX = Int14ReadOfs;
  CallInt14(0x0F, port->ComIndex);
  return Int14Block.AX;
}

// Function 1Eh, flow-control form (AL = 0): BH software bits, BL hardware bits.
void SetBoardFlow(PortHandle port, uint8_t software, uint8_t hardware) {
  Int14Block.SetAL(0);
  Int14Block.SetBH(software);
  Int14Block.SetBL(hardware);
  CallInt14(0x1E, port->ComIndex);
}

// AL chooses which limit function 1Ch sets: 2 the stop level, 1 the resume level. Refusals are not
// looked at here; the callers test only the SetBoardFlow that follows.
void SetThresholds(PortHandle port, uint16_t stopAt, uint16_t resumeAt) {
  Int14Block.SetAL(2);
  Int14Block.BX = stopAt;
  CallInt14(0x1C, port->ComIndex);
  Int14Block.SetAL(1);
  Int14Block.BX = resumeAt;
  CallInt14(0x1C, port->ComIndex);
}

void DigiOpenPlain(PortHandle& port, uint8_t index, uint16_t, uint16_t) {
  PortError = 0;
  port = nullptr;
  // CX is loaded with a marker before the call. If it comes back unchanged, nothing answered, and
  // that is tested before AH, which means something only when the board driver has replied.
  Int14Block.SetAL(1);
  Int14Block.CX = 0x00FF;
  CallInt14(0x06, index);
  if (Int14Block.CX == 0x00FF) {
    PortError = ErrNoAnswer;
    return;
  }
  if (Refused()) {
    PortError = ErrDigiRefused;
    return;
  }
  // The record must exist before the sizes below can be stored in it.
  if (!NewInt14Port(port, index, Int14ClosePort, DigiOpenOptions)) return;
  // AL = 0 asks for the size of the output buffer, AL = 1 for that of the input buffer. A refused
  // query leaves the size the record already has. The flow-control limits are later checked
  // against these sizes.
  Int14Block.SetAL(0);
  Int14Block.BX = 0;
  CallInt14(0x1B, index);
  if (!CountRefused()) port->OutSize = Int14Block.BX;
  Int14Block.SetAL(1);
  Int14Block.BX = 0;
  CallInt14(0x1B, index);
  if (!CountRefused()) port->InSize = Int14Block.BX;
  if (!OpenReadAhead(port)) return;
  Int14Block.SetAL(0);
  CallInt14(0x20, index);
}

void DigiSetLineParams(PortHandle port, int32_t speed, uint8_t parity, uint8_t dataBits,
                       uint8_t stopBits) {
  PortError = 0;
  if (parity > ParityEven) {
    Raise(port, ErrNotSupportedValue);
    return;
  }
  uint8_t code = 0;
  // Speed 0 keeps the recorded speed, so that the format can be changed alone.
  if (speed == 0) {
    SpeedCode(port->Speed, code);
  } else if (!SpeedCode(speed, code)) {
    Raise(port, ErrBadSpeed);
    return;
  }
  // The board counts stop bits from 0 and data bits from 5: 8 data bits and 1 stop bit are sent as
  // CH = 3 and BL = 0.
  Int14Block.SetAL(0);
  Int14Block.SetBH(parity);
  Int14Block.SetBL(uint8_t(stopBits - 1));
  Int14Block.SetCH(uint8_t(dataBits - 5));
  Int14Block.SetCL(code);
  CallInt14(0x04, port->ComIndex);
  // Tested before anything is stored, so after a refusal the record still describes the old line
  // settings.
  if (Refused()) {
    Raise(port, ErrDigiFailed);
    return;
  }
  port->LineStatus = Int14Block.AH();
  port->ModemStatus = Int14Block.AL();
  RecordLineSet(port, speed, parity, dataBits, stopBits);
}

void DigiOpenWithLine(PortHandle& port, uint8_t index, int32_t speed, uint8_t parity,
                      uint8_t dataBits, uint8_t stopBits, uint16_t inSize, uint16_t outSize,
                      uint16_t options) {
  if (!OpenInt14WithLine(port, index, speed, parity, dataBits, stopBits, inSize, outSize,
                         DigiOpenPlain, DigiSetLineParams))
    return;
  // The plain open built the record with DigiOpenOptions; the options of this call can be applied
  // only now that it exists.
  TakeOpenOptions(port, options);
  // Two zeros switch off software and hardware flow control together.
  if (port->Options & OptExactOutFree) SetBoardFlow(port, 0, 0);
}

void DigiReadLineParams(PortHandle port, int32_t& speed, uint8_t& parity, uint8_t& dataBits,
                        uint8_t& stopBits, bool fromDevice) {
  // The device's answer goes into the record first and the results are then taken from there.
  // After a refusal the caller gets the error along with the values last recorded.
  if (fromDevice) {
    CallInt14(0x0C, port->ComIndex);
    if (Refused()) {
      Raise(port, ErrDigiFailed);
    } else {
      if (Int14Block.BH() <= ParityEven) port->Parity = Int14Block.BH();
      // The reverse of the coding in DigiSetLineParams: BL = 0 is 1 stop bit, CH = 3 is 8 data
      // bits.
      port->StopBits = uint8_t(Int14Block.BL() + 1);
      port->DataBits = uint8_t(Int14Block.CH() + 5);
      // Speeds the board reports by code; any other code leaves the speed as it was.
      static constexpr int32_t Speeds[13] = {0,    0,     300,   600,   1200, 2400, 4800,
                                             9600, 19200, 38400, 57600, 0,    115200};
      uint8_t code = Int14Block.CL();
      // Code 7 gives 9600; code 11 has no speed in the table and changes nothing.
      if (code < 13 && Speeds[code] != 0) port->Speed = Speeds[code];
    }
  }
  RecordLineParams(port, speed, parity, dataBits, stopBits);
}

void DigiSetModemLines(PortHandle port, bool dtr, bool rts) {
  Int14Block.SetAL(1);
  // DTR is bit 0 and RTS bit 1, so both raised make 3. AL = 1 sets the lines; DigiReadModemLines
  // uses AL = 0 to read them.
  Int14Block.SetBL(uint8_t((dtr ? 1 : 0) + (rts ? 2 : 0)));
  CallInt14(0x05, port->ComIndex);
  port->ModemControl = Int14Block.BL();
  port->LineStatus = Int14Block.AH();
  port->ModemStatus = Int14Block.AL();
}

void DigiReadModemLines(PortHandle port, bool& dtr, bool& rts) {
  Int14Block.SetAL(0);
  CallInt14(0x05, port->ComIndex);
  port->LineStatus = Int14Block.AH();
  port->ModemStatus = Int14Block.AL();
  dtr = (Int14Block.BL() & 1) != 0;
  rts = (Int14Block.BL() & 2) != 0;
}

void DigiReceiveByte(PortHandle port, uint8_t& byte) {
  PortError = 0;
  // With read-ahead, bytes may already have left the board, and a single-byte call would overtake
  // them.
  if (HasReadAhead(port)) {
    ReadAheadReceive(port, byte, DigiBlockRead);
    return;
  }
  CallInt14(0x02, port->ComIndex);
  uint8_t status = Int14Block.AH();
  // Unlike the BIOS driver, this reports bit 7 as no data rather than as a timeout.
  if (status & 0x80) {
    byte = 0xFF;
    Raise(port, ErrNoData);
    return;
  }
  byte = Int14Block.AL();
  // Only the first error found is raised: a status of 06h gives ErrOverrun alone, but the parity
  // bit can still be seen in LineStatus.
  port->LineStatus = status;
  // The byte is delivered; the error reports what the line saw.
  if (status & 0x02) Raise(port, ErrOverrun);
  else if (status & 0x04) Raise(port, ErrParity);
  else if (status & 0x08) Raise(port, ErrFraming);
}

void DigiPeekByte(PortHandle port, uint8_t& byte, uint16_t position) {
  PortError = 0;
  if (HasReadAhead(port)) {
    ReadAheadPeek(port, byte, position, DigiBlockRead, ErrNoData);
    return;
  }
  // Without read-ahead only the next byte can be seen. The byte argument is not written on this
  // error or on the one below.
  if (position != 1) {
    Raise(port, ErrArgument);
    return;
  }
  CallInt14(0x08, port->ComIndex);
  if (Refused()) {
    Raise(port, ErrNoDataPlain);
    return;
  }
  PortError = 0;
  port->LineStatus = Int14Block.AH();
  byte = Int14Block.AL();
}

void DigiTransmitByte(PortHandle port, uint8_t byte) {
  PortError = 0;
  Int14Block.SetAL(byte);
  CallInt14(0x01, port->ComIndex);
  // A refusal must be tested first: FFh has bit 7 set as well and would otherwise be reported as a
  // full buffer.
  if (Refused()) {
    Raise(port, ErrDigiFailed);
  } else if (Int14Block.AH() & 0x80) {
    Raise(port, ErrBufferFull);
  } else {
    port->LineStatus = Int14Block.AH();
    port->ModemStatus = Int14Block.AL();
  }
}

bool DigiTransmitReady(PortHandle port) {
  // The call is made for the LineStatus it refreshes; bit 6 is then the answer.
  DeviceStatus(port);
  return (port->LineStatus & 0x40) != 0;
}

void DigiSendBreak(PortHandle port) {
  Int14Block.SetAL(0);
  CallInt14(0x07, port->ComIndex);
}

void DigiSetHardwareFlow(PortHandle port, bool enable, uint16_t stopAt, uint16_t resumeAt,
                         uint16_t options) {
  PortError = 0;
  if (!enable) {
    SetBoardFlow(port, 0, 0);
    if (Refused()) Raise(port, ErrDigiFailed);
    port->RxFlowLines = 0;
    return;
  }
  // The active-low variants are turned down, and the limits must be in order: with an input buffer
  // of 1024, stopping at 768 and resuming at 256 passes, while stopping at 1024 does not.
  if ((options & (FlowDtrLow | FlowRtsLow | FlowDsrLow | FlowCtsLow)) ||
      !(resumeAt < stopAt && stopAt < port->InSize)) {
    Raise(port, ErrArgument);
    return;
  }
  SetThresholds(port, stopAt, resumeAt);
  // RTS and CTS together make 12h, DTR and DSR 21h.
  uint8_t bits = uint8_t(((options & FlowRxDtr) ? 0x01 : 0) | ((options & FlowRxRts) ? 0x02 : 0) |
                         ((options & FlowTxDsr) ? 0x20 : 0) | ((options & FlowTxCts) ? 0x10 : 0));
  SetBoardFlow(port, 0, bits);
  if (Refused()) {
    Raise(port, ErrDigiFailed);
    port->RxFlowLines = 0;
    return;
  }
  // A plain yes, not the line bits. The zero software byte just sent has ended XON/XOFF, so its
  // options are cleared too.
  port->RxFlowLines = 1;
  port->SoftFlowOpts = 0;
}

void DigiSetSoftwareFlow(PortHandle port, bool enable, uint16_t stopAt, uint16_t resumeAt,
                         uint16_t options) {
  PortError = 0;
  if (!enable) {
    SetBoardFlow(port, 0, 0);
    port->SoftFlowOpts = 0;
    return;
  }
  if ((options & FlowRxDtr) &&
      !(resumeAt < stopAt && stopAt < port->InSize && stopAt < port->OutSize)) {
    Raise(port, ErrArgument);
    return;
  }
  SetThresholds(port, stopAt, resumeAt);
  // The board's software bits: 01 obey XON/XOFF (our option bit 1), 02 send them (bit 0).
  SetBoardFlow(port, uint8_t(((options & 0x02) ? 0x01 : 0) | ((options & 0x01) ? 0x02 : 0)), 0);
  if (Refused()) {
    Raise(port, ErrDigiFailed);
    port->SoftFlowOpts = 0;
    return;
  }
  // The options are kept in the caller's numbering, not the board's: option 2 was sent as 01 but
  // stays 2 here. The hardware bits were sent as 0, hence the cleared RxFlowLines.
  port->SoftFlowOpts = uint8_t(options);
  port->RxFlowLines = 0;
}

void DigiSetFlowChars(PortHandle port, uint8_t xon, uint8_t xoff, bool release) {
  PortError = 0;
  // Independent of the step below: with equal characters a call can release without changing them.
  if (release) {
    Int14Block.SetAL(1);
    CallInt14(0x17, port->ComIndex);
  }
  if (xon != xoff) {
    // The flow-character form of function 1Eh: AL = 1, BH = 2.
    Int14Block.SetAL(1);
    Int14Block.BX = 0x0200;
    Int14Block.SetCL(xon);
    Int14Block.SetCH(xoff);
    CallInt14(0x1E, port->ComIndex);
    if (Refused()) Raise(port, ErrDigiFailed);
  }
}

void DigiReadBufferCounts(PortHandle port, uint16_t& inFree, uint16_t& outFree,
                          uint16_t& inUsed, uint16_t& outUsed) {
  // The board gives the bytes waiting, and the free room is worked out: 100 waiting in a buffer of
  // 1024 leaves 924.
  CallInt14(0x0A, port->ComIndex);
  if (CountRefused()) {
    Raise(port, ErrDigiFailed);
    inUsed = inFree = 0;
  } else {
    inUsed = Int14Block.AX;
    inFree = uint16_t(port->InSize - Int14Block.AX);
  }
  // For output it is the other way round: AX is the free room and the used part is derived. This
  // query runs even if the first was refused, and each refusal zeroes only its own pair.
  CallInt14(0x12, port->ComIndex);
  if (CountRefused()) {
    Raise(port, ErrDigiFailed);
    outFree = outUsed = 0;
  } else {
    outFree = Int14Block.AX;
    outUsed = uint16_t(port->OutSize - Int14Block.AX);
  }
}

void DigiFlushBuffers(PortHandle port, bool receive, bool transmit) {
  if (receive) {
    CallInt14(0x10, port->ComIndex);
    if (Refused()) Raise(port, ErrDigiFailed);
    // Bytes already fetched from the board must go as well, or they would still be received after
    // the flush. This happens even if the board refused.
    if (HasReadAhead(port)) EmptyReadAhead(port);
  }
  if (transmit) {
    CallInt14(0x11, port->ComIndex);
    if (Refused()) Raise(port, ErrDigiFailed);
  }
}
}  // namespace

// Hardware and software flow have separate entries here, but both write the board's whole flow
// setting, so enabling one replaces the other.
void InstallDigiDriver() {
  Driver.OpenWithLine = DigiOpenWithLine;
  Driver.OpenPlain = DigiOpenPlain;
  Driver.ClosePort = Int14ClosePort;
  Driver.SetLineParams = DigiSetLineParams;
  Driver.ReadLineParams = DigiReadLineParams;
  Driver.SetModemLines = DigiSetModemLines;
  Driver.ReadModemLines = DigiReadModemLines;
  Driver.ReceiveByte = DigiReceiveByte;
  Driver.PeekByte = DigiPeekByte;
  Driver.TransmitByte = DigiTransmitByte;
  Driver.ReceiveReady = Int14ReceiveReady;
  Driver.TransmitReady = DigiTransmitReady;
  Driver.SendBreak = DigiSendBreak;
  Driver.EnableIrq = Int14NoIrq;
  Driver.DisableIrq = Int14NoIrq;
  Driver.SaveUartState = Int14NoSave;
  Driver.RestoreUartState = Int14NoRestore;
  Driver.RaisePortError = Int14RaisePortError;
  Driver.ReadLineStatus = Int14ReadLineStatus;
  Driver.ReadModemStatus = Int14ReadModemStatus;
  Driver.SetHardwareFlow = DigiSetHardwareFlow;
  Driver.HardwareFlowState = Int14HardwareFlowState;
  Driver.SetSoftwareFlow = DigiSetSoftwareFlow;
  Driver.SoftwareFlowState = Int14SoftwareFlowState;
  Driver.SetFlowChars = DigiSetFlowChars;
  Driver.ReadBufferCounts = DigiReadBufferCounts;
  Driver.FlushBuffers = DigiFlushBuffers;
  Driver.SetComResources = Int14NoResources;
}

}  // namespace door
