// How a signal is set when a program starts, as the program that starts it leaves it: at its
// default or ignored. Every signal from 1 to SIGRTMAX, the two the C library keeps for itself
// and will not set included (its posix_spawn, and so system() and popen(), leaves those two
// ignored in what it starts), hence the kernel's own call with its record of the action: the
// handler first and everything else zero is the default or the ignoring alike.
#pragma once
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace signal_start {

inline bool Set(int sig, bool ignore) {
  alignas(16) unsigned char action[64] = {};
  void (*handler)(int) = ignore ? SIG_IGN : SIG_DFL;
  std::memcpy(action, &handler, sizeof handler);
  return syscall(SYS_rt_sigaction, sig, action, nullptr, (unsigned long)(SIGRTMAX + 1) / 8) == 0;
}

// Every signal that can be set at its default, and none blocked.
inline void AllAtDefault() {
  for (int sig = 1; sig <= SIGRTMAX; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) Set(sig, false);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace signal_start
