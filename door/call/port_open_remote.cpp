#include "door/call/port_open_remote.h"

#include "door/io/ansi_terminal.h"
#include "door/io/control_codes.h"
#include "door/io/fatal_exit.h"
#include "door/io/routing.h"
#include "door/serial/uart_probe.h"
#include "door/state/door_state.h"
#include "door/util/multitasker.h"
#include "door/util/text.h"
#include "door/util/timers.h"
#include "pc/machine/load.h"
#include "pc/runtime/console.h"

namespace door {

UartSnapshot DoorSnapshot;

namespace {
const pc::AtLoad reset(pc::PhaseProgram, [] { DoorSnapshot = UartSnapshot{}; });

constexpr uint16_t PortBufferSize = 4096;
constexpr uint8_t ProbeReplyLength = 25;

// The UART driver carries the call unless another driver was chosen (an unknown device type
// keeps the one installed at start-up, the UART driver).
bool UartDriverInUse() {
  return Door.DeviceType != DeviceFossil && Door.DeviceType != DeviceInt14 && Door.DeviceType != DeviceDigi14;
}

// Sends a probe in black on black, so that a terminal that does not know it shows nothing.
void SendProbe(std::string_view bytes) {
  uint8_t background, foreground;
  GetCurrentColours(background, foreground);
  SetColours(0, 0);
  SendRaw(bytes);
  SetColours(background, foreground);
}

// Waits up to the given seconds for the caller's first byte.
bool AnswerArrives(int32_t seconds) {
  TickTimer wait;
  StartTimer(wait, seconds);
  do {
    IdleStep();
    if (TimerExpired(wait)) return false;
  } while (!ReceiveReady(DoorPort));
  return true;
}

PortLine ReadReply(uint16_t ticks) {
  PortLine reply;
  ReceiveLineTimed(DoorPort, reply, ProbeReplyLength, TerminatorSet{}, ticks);
  return reply;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
}  // namespace

bool OpenPortDriver() {
  if (Door.DeviceType == DeviceUart && Door.IrqOverride != 0)
    UartSetComResources(Door.PortIndex, 0, Door.IrqOverride, 0);
  switch (Door.DeviceType) {
    case DeviceUart: InstallUartDriver(); break;
    case DeviceFossil: InstallFossilDriver(); break;
    case DeviceInt14: InstallBiosDriver(); break;
    case DeviceDigi14: InstallDigiDriver(); break;
    default: break;
  }
  OpenPlain(DoorPort, Door.PortIndex, PortBufferSize, PortBufferSize);
  if (PortError != 0 || !DoorPort) {
    FatalExit("Async Structure was NOT initialized properly!", 3);
    return true;  // only with the door not open, where nothing more is done with the port
  }
  int32_t speed = Door.PortSpeed;
  uint8_t parity = 0, dataBits = 0, stopBits = 0;
  ReadLineParams(DoorPort, speed, parity, dataBits, stopBits, true);
  Door.PortSpeed = speed;
  SetPortOptions(DoorPort, OptRestoreOnClose);
  ClearPortOptions(DoorPort, OptDropDtrOnClose);
  SaveUartState(DoorPort, DoorSnapshot);
  SetModemLines(DoorPort, true, true);
  if (UartDriverInUse()) {
    uint16_t base = PortBaseAddress(DoorPort);
    if (DetectUartType(base, false) == Uart16550A) SetUartFifo(base, true, 8);
  }
  SetReportPort(DoorPort);
  return true;
}

bool ProbeRip() {
  WriteLine("");
  WriteLine("Checking for RIP");
  FlushInput(DoorPort);
  SendProbe("\x1b[!");
  if (!AnswerArrives(2)) return false;
  PortLine reply = ReadReply(40);
  String255 upper = UpperText(reply);
  if (Contains(upper, ".") || !Contains(upper, "RIP")) return true;
  // The reply is the caller's text: shown as it stands, its bytes never taken as control codes,
  // nor an unfinished one at its end left to the next line.
  WriteLine(String255("Rip Detected : ") += VisibleTextApart(reply));
  Door.RipVersion = reply.Length() >= 10 && reply[10] >= '0' && reply[10] <= '9' ? reply[10] - '0' : 0;
  WriteLine(String255("Rip version :") += IntToText(Door.RipVersion));
  return true;
}

bool ProbeMax() {
  pc::WriteString("\r\n");
  pc::WriteString("Checking for Max Graphics\r\n");
  FlushInput(DoorPort);
  SendProbe("\x1b[!\xff\x7e\x7f\xff");
  if (!AnswerArrives(1)) return false;
  PortLine reply = ReadReply(20);
  if (!Contains(UpperText(reply), ".")) return false;
  pc::WriteString("Max Detected : ");
  pc::WriteString(reply);
  pc::WriteString("\r\n");
  // Every digit of the reply, in order; a reply of more digits than fit wraps as 32-bit.
  uint32_t version = 0;
  for (char c : reply.View())
    if (c >= '0' && c <= '9') version = version * 10 + uint32_t(c - '0');
  Door.MaxVersion = int32_t(version);
  pc::WriteString(String255("Max version :") += IntToText(Door.MaxVersion));
  pc::WriteString("\r\n");
  return true;
}

void HandPortBack() {
  if (!DoorPort) return;
  FlushOutput(DoorPort);
  RestoreUartState(DoorPort, DoorSnapshot);
}

}  // namespace door
