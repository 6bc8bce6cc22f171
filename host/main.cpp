// The program entry on Linux: the emulated PC with the Linux host, then the program.
#include "game/program.h"
#include "host/linux_host.h"
#include "host/serial_endpoint_ports.h"
#include "pc/load.h"
#include "pc/runtime.h"

int main() {
  pc::ResetToLoadState();
  host::LinuxHost linuxHost;
  pc::CurrentHost = &linuxHost;
  host::ApplyMachineSettings();
  int code = pc::RunProgram(ProgramEntry);
  // The lines' last output written, their ttys and descriptors handed back as found.
  host::CloseComLines();
  pc::CurrentHost = nullptr;
  return code;
}
