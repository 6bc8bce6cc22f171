// The program entry on Linux: the emulated PC with the Linux host and the sysop's terminal,
// then the program; the lines and the terminal are handed back before the run time's messages
// are shown.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/program.h"
#include "host/linux_host.h"
#include "host/serial_endpoint_open.h"
#include "host/serial_endpoint_ports.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "pc/load.h"
#include "pc/runtime.h"

namespace {
// A caller on stdin and stdout leaves no terminal for the sysop.
bool CallerOnStdio() {
  for (int n = 1; n <= 8; ++n) {
    const char* v = std::getenv(("SLX_COM" + std::to_string(n)).c_str());
    if (v && std::strncmp(v, "stdio", 5) == 0) return true;
  }
  return false;
}
}  // namespace

int main() {
  pc::ResetToLoadState();
  host::LinuxHost linuxHost;
  pc::CurrentHost = &linuxHost;
  host::ApplyMachineSettings();
  host::CatchSignals();
  // The lines given are opened before the program runs, so that the call's time starts with
  // the call: a stop signal ends a wait for a caller at once, and the program does not run.
  host::StopWaitingForLine = host::StopSignalPending;
  if (!host::OpenGivenComLines()) {
    int sig = host::TakeStopSignal();
    // A hang-up of a caller on stdin and stdout is that caller's: the call ends as for a lost
    // carrier.
    if (sig != SIGHUP || !host::HangUpStdioLines()) {
      host::CloseComLines();
      pc::CurrentHost = nullptr;
      return 128 + sig;
    }
  }
  if (!CallerOnStdio()) host::StartTerminal();
  int code = pc::RunProgram(ProgramEntry);
  // The lines' last output written, their ttys and descriptors handed back as found.
  host::CloseComLines();
  host::StopTerminal();
  linuxHost.FlushMessages();
  pc::CurrentHost = nullptr;
  return code;
}
