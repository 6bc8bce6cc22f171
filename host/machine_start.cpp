#include "host/machine_start.h"

#include "host/linux_host.h"
#include "host/serial_endpoint_ports.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "pc/load.h"
#include "pc/runtime.h"

namespace host {

int RunOnLinux(void (*entry)(), const char* invokedAs) {
  pc::ResetToLoadState();
  LinuxHost linuxHost;
  pc::CurrentHost = &linuxHost;
  ApplyMachineSettings(invokedAs);
  CatchSignals();
  // A caller on stdin and stdout leaves no terminal for the sysop.
  if (!CallerOnStdio()) StartTerminal();
  int code = pc::RunProgram(entry);
  CloseComLines();
  StopTerminal();
  linuxHost.FlushMessages();
  pc::CurrentHost = nullptr;
  return code;
}

}  // namespace host
