#include "host/signals.h"

#include <unistd.h>

#include <csignal>

#include "host/console_server.h"
#include "host/serial_endpoint_ports.h"
#include "host/terminal_screen.h"

namespace host {

namespace {

volatile sig_atomic_t StopSignal = 0;
bool Caught = false;

void StopRequest(int sig) { StopSignal = sig; }

void HandBackAndEnd(int sig, siginfo_t* info, void*) {
  // The kernel sends the writer its own SIGPIPE (SI_USER from this process): the write itself
  // fails with EPIPE, and the line that made it sees its far end gone.
  if (sig == SIGPIPE && info && info->si_code == SI_USER && info->si_pid == getpid()) return;
  RestoreScreenTerminalNow();
  RestoreComLinesNow();
  UnpublishConsoleNow();
  // Raised again with the default action: pending until this handler returns (a fault
  // happens again at once), then the process ends as it would have.
  signal(sig, SIG_DFL);
  raise(sig);
}

// Faults end the process whatever was set for them before.
constexpr int Faults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// Signals from outside whose default action ends the process (the real-time ones besides);
// one that is ignored or already handled when the program starts (a profiler's SIGPROF) is
// left as it is.
constexpr int Others[] = {SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                          SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR};

void HandBackOn(int sig, bool onlyIfDefault) {
  struct sigaction sa {};
  if (onlyIfDefault && (sigaction(sig, nullptr, &sa) != 0 || (sa.sa_flags & SA_SIGINFO) || sa.sa_handler != SIG_DFL))
    return;
  sa = {};
  sigfillset(&sa.sa_mask);  // nothing else runs while the terminals are handed back
  sa.sa_sigaction = HandBackAndEnd;
  sa.sa_flags = SA_SIGINFO;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void CatchSignals() {
  if (Caught) return;
  Caught = true;
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = StopRequest;  // no SA_RESTART: the host's poll() returns at once
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaction(sig, &sa, nullptr);
  for (int sig : Faults) HandBackOn(sig, false);
  for (int sig : Others) HandBackOn(sig, true);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) HandBackOn(sig, true);
}

bool StopSignalPending() { return StopSignal != 0; }

int TakeStopSignal() {
  int s = StopSignal;
  StopSignal = 0;
  return s;
}

}  // namespace host
