// The Linux host's signals. SIGTERM, SIGHUP and SIGINT only set a flag (TakeStopSignal): the
// host ends the program through its exit chain from the main line. Every other signal from 1 to
// SIGRTMAX whose default ends the process (a crash: SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT;
// and SIGQUIT, SIGPIPE sent from outside, SIGUSR1, SIGALRM, SIGSTKFLT, the real-time ones and
// the two the C library keeps for itself) first hands back the sysop's terminal and every COM
// port's line as found, then ends the process by the same signal, so that whoever started it
// sees what they would have seen. Left alone: the signals whose default does not end the
// process (SIGCHLD, SIGURG, SIGWINCH, SIGCONT, the stop signals) and SIGKILL. Two exceptions: a
// signal from outside that was ignored or handled when the program started is left so (the
// stop signals and the faults are always caught), and the SIGPIPE the kernel raises for the
// program's own write to a closed pipe or socket returns at once (the write fails, which the
// line takes for a lost carrier).
#pragma once

namespace host {

// Installs the handlers, once; before StartTerminal, so that ncurses leaves SIGINT and SIGTERM
// to them.
void CatchSignals();
// The stop signal received since the last call, or 0.
int TakeStopSignal();
bool StopSignalPending();

}  // namespace host
