#include "host/signals.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "host/console_server.h"
#include "host/serial_endpoint_ports.h"
#include "host/terminal_screen.h"

namespace host {

namespace {

volatile sig_atomic_t StopSignal = 0;
bool Caught = false;

void StopRequest(int sig) { StopSignal = sig; }

// The C library keeps the two signals between SIGSYS and SIGRTMIN for its threads (cancellation
// and set-ID calls across threads) and refuses to set them; a single-threaded program uses
// neither, yet either ends it when sent from outside. The kernel's own call sets them: its
// record of an action is taken whole from a signal set through the library (so the layout,
// flags and return path are the kernel's and the library's own), or zeroed for the default.
// The record begins with the handler except on MIPS and Alpha, where they are left alone.
#if defined(__mips__) || defined(__alpha__)
bool Reserved(int) { return false; }
#else
bool Reserved(int sig) { return sig > SIGSYS && sig < SIGRTMIN; }
#endif
struct alignas(16) KernelAction {
  unsigned char Bytes[64] = {};  // handler first, then flags, return path, mask
};
// The kernel's signal set: one bit for each signal up to its last real-time one.
unsigned long KernelSetBytes() { return (unsigned long)(SIGRTMAX + 1) / 8; }

bool KernelGet(int sig, KernelAction& a) {
  return syscall(SYS_rt_sigaction, sig, nullptr, a.Bytes, KernelSetBytes()) == 0;
}
void KernelSet(int sig, const KernelAction& a) { syscall(SYS_rt_sigaction, sig, a.Bytes, nullptr, KernelSetBytes()); }
bool KernelAtDefault(int sig) {
  KernelAction a;
  void* handler = nullptr;
  if (!KernelGet(sig, a)) return false;
  std::memcpy(&handler, a.Bytes, sizeof handler);
  return handler == nullptr;  // SIG_DFL
}

void EndByDefault(int sig) {
  if (Reserved(sig)) {
    KernelSet(sig, KernelAction{});
    syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), sig);
    return;
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void HandBackAndEnd(int sig, siginfo_t* info, void*) {
  // The kernel sends the writer its own SIGPIPE (SI_USER from this process): the write itself
  // fails with EPIPE, and the line that made it sees its far end gone.
  if (sig == SIGPIPE && info && info->si_code == SI_USER && info->si_pid == getpid()) return;
  RestoreScreenTerminalNow();
  RestoreComLinesNow();
  UnpublishConsoleNow();
  // Raised again with the default action: pending until this handler returns (a fault
  // happens again at once), then the process ends as it would have.
  EndByDefault(sig);
}

// Faults end the process whatever was set for them before.
bool Fault(int sig) {
  for (int f : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
    if (sig == f) return true;
  return false;
}
bool StopsTheCall(int sig) { return sig == SIGTERM || sig == SIGHUP || sig == SIGINT; }
// Signals whose default leaves the process running (or stopped), and the two that cannot be
// caught: nothing to hand back for them.
bool LeftAlone(int sig) {
  for (int s : {SIGCHLD, SIGURG, SIGWINCH, SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU, SIGSTOP, SIGKILL})
    if (sig == s) return true;
  return false;
}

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
  for (int sig = 1; sig <= SIGRTMAX; ++sig) {
    if (StopsTheCall(sig)) sigaction(sig, &sa, nullptr);
    else if (!LeftAlone(sig) && !Reserved(sig)) HandBackOn(sig, !Fault(sig));
  }
  // The reserved two get the faults' action as the kernel holds it (SIGSYS's, set just now: no
  // sanitizer puts a handler of its own there), unless ignored or handled at start.
  KernelAction handBack;
  if (!KernelGet(SIGSYS, handBack)) return;
  for (int sig = SIGSYS + 1; sig < SIGRTMIN; ++sig)
    if (Reserved(sig) && KernelAtDefault(sig)) KernelSet(sig, handBack);
}

bool StopSignalPending() { return StopSignal != 0; }

int TakeStopSignal() {
  int s = StopSignal;
  StopSignal = 0;
  return s;
}

}  // namespace host
