// The FOSSIL driver. Every call is interrupt 14h with AH = function and DX = the port's index;
// the FOSSIL owns the UART, its interrupt and its buffers, so this driver only translates.
#include "door/serial/fossil_driver.h"

#include "door/serial/int14_port.h"
#include "door/serial/port_driver.h"
#include "pc/cpu/memory.h"
#include "pc/machine/load.h"

namespace door {

// Read once at each open and copied into the new record, so a change here reaches later opens and
// leaves ports already open as they are.
uint16_t FossilOpenOptions = FossilDefaultOptions;

namespace {
const pc::AtLoad reset(pc::PhaseProgram, [] { FossilOpenOptions = FossilDefaultOptions; });

// What AX must hold after function 04h. Any other value means that no FOSSIL answered for that
// port.
constexpr uint16_t Signature = 0x1954;
constexpr int InfoSize = 21;
// Bits per second of the FOSSIL's speed codes (bits 7-5 of its speed byte).
constexpr int32_t FossilSpeeds[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

void Raise(PortHandle port, uint16_t code) { Int14RaisePortError(port, code); }

// Function 1Bh into the information block, filled with FFh first; answers its offset in the
// drivers' block segment.
uint16_t ReadInfo(PortHandle port) {
  // The FFh fill makes fields the FOSSIL does not write predictable. If it wrote nothing, the
  // speed byte FFh would give code 7 (9600), and every size and free count would read as 65535.
  for (int k = 0; k < InfoSize; ++k) pc::PokeB(Int14BlockSeg, uint16_t(Int14InfoOfs + k), 0xFF);
  Int14Block.CX = InfoSize;
  Int14Block.ES = Int14BlockSeg;
  Int14Block.DI = Int14InfoOfs;
  CallInt14(0x1B, port->ComIndex);
  return Int14InfoOfs;
}
uint16_t InfoWord(uint16_t info, int at) { return pc::PeekW(Int14BlockSeg, uint16_t(info + at)); }

// The bytes land in the transfer area, and ReadAheadBlock copies them into the ring. Each caller
// must copy them out before the next block read overwrites the area.
uint16_t FossilBlockRead(PortHandle port, uint16_t most) {
  Int14Block.CX = most;
  Int14Block.ES = Int14BlockSeg;
  Int14Block.DI = Int14ReadOfs;
  CallInt14(0x18, port->ComIndex);
  return Int14Block.AX;
}

// Function 05h has to come before the release, since ComIndex is read from the record that
// ReleaseInt14Port frees. A null handle only clears PortError.
void FossilClosePort(PortHandle& port) {
  PortError = 0;
  if (!port) return;
  CallInt14(0x05, port->ComIndex);
  ReleaseInt14Port(port);
}

// Without fromDevice the answer is what the record holds. With it only the speed comes from the
// information block, and the format is the constant no parity, 8 data bits, 1 stop bit.
void FossilReadLineParams(PortHandle port, int32_t& speed, uint8_t& parity, uint8_t& dataBits,
                          uint8_t& stopBits, bool fromDevice) {
  if (!fromDevice) {
    RecordLineParams(port, speed, parity, dataBits, stopBits);
    return;
  }
  uint16_t info = ReadInfo(port);
  // The speed code sits in the top three bits of byte 18: E3h >> 5 is 7, which is 9600. Three bits
  // cannot index past the eight entries.
  speed = FossilSpeeds[pc::PeekB(Int14BlockSeg, uint16_t(info + 18)) >> 5];
  parity = 0;
  dataBits = 8;
  stopBits = 1;
}

// The two size arguments are ignored because the FOSSIL has its own buffers. The handle is cleared
// first, so it is null after any failure and the caller can tell by PortError or by the handle.
void FossilOpenPlain(PortHandle& port, uint8_t index, uint16_t, uint16_t) {
  PortError = 0;
  port = nullptr;
  // The register block is shared, so BX would otherwise carry a value left by an earlier call into
  // function 04h.
  Int14Block.BX = 0;
  CallInt14(0x04, index);
  if (Int14Block.AX != Signature) {
    PortError = ErrNoFossil;
    return;
  }
  // The order matters: OpenReadAhead dereferences the record that NewInt14Port makes. Both set
  // PortError themselves when they fail.
  if (!NewInt14Port(port, index, FossilClosePort, FossilOpenOptions) || !OpenReadAhead(port))
    return;
  // The record starts with the speed the FOSSIL is already running at, so a later SetLineParams
  // with speed 0 has a speed to work from.
  FossilReadLineParams(port, port->Speed, port->Parity, port->DataBits, port->StopBits, true);
}

void FossilSetLineParams(PortHandle port, int32_t speed, uint8_t parity, uint8_t dataBits,
                         uint8_t stopBits) {
  PortError = 0;
  // The FOSSIL's speed field has three bits: 300..9600 are codes 2..7 there, and 19200 and
  // 38400 (codes 8 and 9) arrive as 0 and 1. Any other speed would run the line at another
  // speed, so it is refused and nothing changes.
  uint8_t code = 0;
  // A speed of 0 means "keep the speed", yet the format byte needs a code, so it is worked out
  // from the recorded speed.
  if (!SpeedCode(speed != 0 ? speed : port->Speed, code) || code < 2 || code > 9) {
    Raise(port, ErrBadSpeed);
    return;
  }
  uint8_t al = 0;
  // FormatByte has already raised the parity error, and nothing has been sent or recorded at this
  // point.
  if (!FormatByte(port, code, parity, dataBits, stopBits, al)) return;
  Int14Block.SetAL(al);
  uint16_t sent = al;  // AH = 0
  CallInt14(0x00, port->ComIndex & 7);
  // AX coming back exactly as it was sent means that nothing handled the call. For 9600 with no
  // parity, 8 data bits and 1 stop bit, 00E3h goes out, and 00E3h in return is ErrNoAnswer.
  if (Int14Block.AX == sent) {
    Raise(port, ErrNoAnswer);
    return;
  }
  RecordLineSet(port, speed, parity, dataBits, stopBits);
}

void FossilOpenWithLine(PortHandle& port, uint8_t index, int32_t speed, uint8_t parity,
                        uint8_t dataBits, uint8_t stopBits, uint16_t inSize, uint16_t outSize,
                        uint16_t options) {
  // The options are stored only once the port is open and its line is set. Until then the record
  // carries FossilOpenOptions, which alone decides whether there is a read-ahead buffer.
  if (OpenInt14WithLine(port, index, speed, parity, dataBits, stopBits, inSize, outSize,
                        FossilOpenPlain, FossilSetLineParams))
    TakeOpenOptions(port, options);
}

void FossilSetModemLines(PortHandle port, bool dtr, bool rts) {
  Int14Block.SetAL(dtr ? 1 : 0);
  CallInt14(0x06, port->ComIndex);
  port->ModemControl = uint8_t((port->ModemControl & ~0x03) | (dtr ? 1 : 0) | (rts ? 2 : 0));
}

// The lines cannot be read back, so the error is raised and both answers are set to true;
// ModemControl is not consulted.
void FossilReadModemLines(PortHandle port, bool& dtr, bool& rts) {
  Raise(port, ErrNotSupported);
  dtr = true;
  rts = true;
}

void FossilReceiveByte(PortHandle port, uint8_t& byte) {
  PortError = 0;
  if (HasReadAhead(port)) {
    ReadAheadReceive(port, byte, FossilBlockRead);
    return;
  }
  // Function 02h waits for a byte, so the status is asked first and an empty port returns
  // ErrNoData at once, leaving byte unchanged.
  if (!Int14ReceiveReady(port)) {
    Raise(port, ErrNoData);
    return;
  }
  CallInt14(0x02, port->ComIndex);
  // All three low bits of AH set together are taken as a timeout; one or two of them alone still
  // deliver the byte.
  if ((Int14Block.AH() & 0x07) == 0x07) {
    byte = 0xFF;
    Raise(port, ErrTimedOut);
    return;
  }
  byte = Int14Block.AL();
  port->LineStatus = Int14Block.AH();
}

void FossilPeekByte(PortHandle port, uint8_t& byte, uint16_t position) {
  PortError = 0;
  if (HasReadAhead(port)) {
    ReadAheadPeek(port, byte, position, FossilBlockRead, ErrArgument);
    return;
  }
  // Without the read-ahead buffer only the next byte can be seen, because function 0Ch takes no
  // position. Positions count from 1, so 0 is refused as well.
  if (position != 1) {
    byte = 0xFF;
    Raise(port, ErrArgument);
    return;
  }
  CallInt14(0x0C, port->ComIndex);
  if (Int14Block.AH() == 0xFF) {
    Raise(port, ErrNoData);
    return;
  }
  port->LineStatus = Int14Block.AH();
  byte = Int14Block.AL();
}

void FossilTransmitByte(PortHandle port, uint8_t byte) {
  PortError = 0;
  Int14Block.SetAL(byte);
  CallInt14(0x0B, port->ComIndex);
  // AX = 0 means the FOSSIL did not take the byte. It is not kept anywhere here, so the caller has
  // to send it again.
  if (Int14Block.AX == 0) {
    Raise(port, ErrBufferFull);
    return;
  }
  port->ModemStatus = Int14Block.AL();
  port->LineStatus = Int14Block.AH();
}

bool FossilTransmitReady(PortHandle port) {
  // Called for the LineStatus it stores; its own answer concerns received data. Bit 5 (20h) then
  // tells whether there is room to send.
  DeviceStatus(port);
  return (port->LineStatus & 0x20) != 0;
}

void FossilNotSupported(PortHandle port) { Raise(port, ErrNotSupported); }
void FossilSetFlowChars(PortHandle port, uint8_t, uint8_t, bool) { Raise(port, ErrNotSupported); }
// There is no port here, so the code goes straight into PortError and no error hook is called.
void FossilSetComResources(uint8_t, uint16_t, uint8_t, uint8_t) { PortError = ErrNotSupported; }

// Function 0Fh's software bits for the record's software flow options: bit 0 obey XON/XOFF
// from the remote (our option bit 1), bit 3 send them (our option bit 0).
uint8_t SoftwareFlowBits(uint16_t options) {
  // The two bits trade places: option 1 (send) gives 08h, option 2 (obey) gives 01h, and both
  // together give 09h.
  return uint8_t(((options & 0x02) ? 0x01 : 0) | ((options & 0x01) ? 0x08 : 0));
}

// Function 0Fh replaces all flow bits at once, so the recorded software bits are sent along in
// both branches; otherwise switching hardware flow would drop XON/XOFF. With both software options
// on, enabling sends 02h | 09h = 0Bh.
void FossilSetHardwareFlow(PortHandle port, bool enable, uint16_t, uint16_t, uint16_t options) {
  PortError = 0;
  if (enable) {
    // One bit, 02h, covers RTS and CTS together, so a request for only one of them is refused
    // before anything is sent.
    if ((options & (FlowRxRts | FlowTxCts)) != (FlowRxRts | FlowTxCts)) {
      Raise(port, ErrNotSupportedValue);
      return;
    }
    Int14Block.SetAL(uint8_t(0x02 | SoftwareFlowBits(port->SoftFlowOpts)));
    CallInt14(0x0F, port->ComIndex);
    port->RxFlowLines = 1;
  } else {
    Int14Block.SetAL(SoftwareFlowBits(port->SoftFlowOpts));
    CallInt14(0x0F, port->ComIndex);
    port->RxFlowLines = 0;
  }
}

void FossilSetSoftwareFlow(PortHandle port, bool enable, uint16_t, uint16_t, uint16_t options) {
  PortError = 0;
  // The counterpart of the software bits in FossilSetHardwareFlow: RxFlowLines remembers that
  // RTS/CTS is on, so that this call does not switch it off.
  uint8_t hardware = port->RxFlowLines == 1 ? 0x02 : 0;
  if (enable) {
    Int14Block.SetAL(uint8_t(SoftwareFlowBits(options) | hardware));
    CallInt14(0x0F, port->ComIndex);
    port->SoftFlowOpts = uint8_t(options);
  } else {
    Int14Block.SetAL(hardware);
    CallInt14(0x0F, port->ComIndex);
    port->SoftFlowOpts = 0;
  }
}

void FossilReadBufferCounts(PortHandle port, uint16_t& inFree, uint16_t& outFree,
                            uint16_t& inUsed, uint16_t& outUsed) {
  uint16_t info = ReadInfo(port);
  uint16_t inSize = InfoWord(info, 8), inLeft = InfoWord(info, 10);
  uint16_t outSize = InfoWord(info, 12), outLeft = InfoWord(info, 14);
  bool adjust = (port->Options & OptOutFreeAdjust) != 0;
  inFree = inLeft;
  if (port->Options & OptExactOutFree) {
    // A buffer one byte short of empty counts as empty when adjusting.
    outFree = adjust && outLeft == uint16_t(outSize - 1) ? outSize : outLeft;
  } else {
    // Without OptExactOutFree the answer is all or nothing: 65535 when more than 90 percent is
    // free, otherwise 0. Of 1000 bytes, 910 free gives 91 and so 65535, while 909 gives 90 and so
    // 0. The product is taken in 32 bits because 910 * 100 does not fit in 16, and a size of 0
    // skips the division.
    outFree = outSize != 0 && uint32_t(outLeft) * 100 / outSize > 90 ? 65535 : 0;
  }
  inUsed = uint16_t(inSize - inLeft);
  outUsed = uint16_t(outSize - outLeft);
  // Matches the adjusted outFree above: one byte still counted as used is reported as an empty
  // buffer.
  if (adjust && outUsed == 1) outUsed = 0;
}

void FossilFlushBuffers(PortHandle port, bool receive, bool transmit) {
  if (receive) {
    CallInt14(0x0A, port->ComIndex);
    // Bytes already moved into the ring are out of the FOSSIL's reach, so they must be dropped
    // here or they would still be received after the flush.
    if (HasReadAhead(port)) EmptyReadAhead(port);
  }
  if (transmit) CallInt14(0x09, port->ComIndex);
}
}  // namespace

void InstallFossilDriver() {
  Driver.OpenWithLine = FossilOpenWithLine;
  Driver.OpenPlain = FossilOpenPlain;
  Driver.ClosePort = FossilClosePort;
  Driver.SetLineParams = FossilSetLineParams;
  Driver.ReadLineParams = FossilReadLineParams;
  Driver.SetModemLines = FossilSetModemLines;
  Driver.ReadModemLines = FossilReadModemLines;
  Driver.ReceiveByte = FossilReceiveByte;
  Driver.PeekByte = FossilPeekByte;
  Driver.TransmitByte = FossilTransmitByte;
  Driver.ReceiveReady = Int14ReceiveReady;
  Driver.TransmitReady = FossilTransmitReady;
  Driver.SendBreak = FossilNotSupported;
  Driver.EnableIrq = Int14NoIrq;
  Driver.DisableIrq = Int14NoIrq;
  Driver.SaveUartState = Int14NoSave;
  Driver.RestoreUartState = Int14NoRestore;
  Driver.RaisePortError = Int14RaisePortError;
  Driver.ReadLineStatus = Int14ReadLineStatus;
  Driver.ReadModemStatus = Int14ReadModemStatus;
  Driver.SetHardwareFlow = FossilSetHardwareFlow;
  Driver.HardwareFlowState = Int14HardwareFlowState;
  Driver.SetSoftwareFlow = FossilSetSoftwareFlow;
  Driver.SoftwareFlowState = Int14SoftwareFlowState;
  Driver.SetFlowChars = FossilSetFlowChars;
  Driver.ReadBufferCounts = FossilReadBufferCounts;
  Driver.FlushBuffers = FossilFlushBuffers;
  Driver.SetComResources = FossilSetComResources;
}

}  // namespace door
