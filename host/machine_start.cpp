#include "host/machine_start.h"

#include <csignal>

#include "host/console_server.h"
#include "host/linux_host.h"
#include "host/serial_endpoint_open.h"
#include "host/serial_endpoint_ports.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "pc/machine/load.h"
#include "pc/runtime/runtime.h"

namespace host {

int RunOnLinux(void (*entry)(), const char* invokedAs) {
  pc::ResetToLoadState();
  LinuxHost linuxHost;
  pc::CurrentHost = &linuxHost;
  ApplyMachineSettings(invokedAs);
  CatchSignals();
  // The lines given are opened before the program runs, so that the call's time starts with
  // the call: a stop signal ends a wait for a caller at once, and the program does not run.
  StopWaitingForLine = StopSignalPending;
  if (!OpenGivenComLines()) {
    int sig = TakeStopSignal();
    // A hang-up of a caller on stdin and stdout is that caller's: the call ends as for a lost
    // carrier.
    if (sig != SIGHUP || !HangUpStdioLines()) {
      CloseComLines();
      linuxHost.FlushMessages();
      pc::CurrentHost = nullptr;
      return 128 + sig;
    }
  }
  // A caller on stdin and stdout leaves no terminal for the sysop.
  if (!CallerOnStdio()) StartTerminal();
  PublishConsole();
  int code = pc::RunProgram(entry);
  EndConsole(code);
  CloseComLines();
  StopTerminal();
  linuxHost.FlushMessages();
  pc::CurrentHost = nullptr;
  return code;
}

}  // namespace host
