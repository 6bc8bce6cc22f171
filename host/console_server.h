// A call's console published for slx-console: with SLX_CONSOLES=<directory> the call serves its
// 80 x 25 local screen on the Unix socket of its node (SLX_NODE) in that directory
// (host/console_directory.h, host/console_protocol.h), to consoles of the same user or root only
// (the connecting process's credentials are checked as well as the directory's mode). One console
// at a time is attached: it is sent the whole screen, then what changes (at most about 60
// times a second while the program runs, and whenever it waits), and its keys go into the BIOS
// keyboard buffer as the local keyboard's do. A second one is told that the node is busy;
// listings are answered at any time.
//
// While no console is attached nothing is drawn or sent: the listening socket is one more
// descriptor in the host's wait, looked at only when the program waits.
//
// A directory that is not private, a node whose console a running call already publishes, or a
// socket that cannot be made is said in one line on stderr; the call then runs unpublished.
#pragma once
#include <poll.h>

namespace host {

// Publishes the console as the settings say (before the program runs); nothing without
// SLX_CONSOLES.
void PublishConsole();
bool ConsolePublished();
// At the host's pumps: the attached console served at its rate (nothing while none is).
void PumpConsole();
// Before the host blocks: the attached console sent what has changed.
void DrawConsole();
// The most descriptors ConsolePollFds gives: the listening socket, the connections that have
// not yet said what they want, the attached console.
constexpr int ConsolePollMax = 10;
// Adds the descriptors to wait on to fds (room for max); returns how many. After poll(), hand
// its results to ConsolePolled.
int ConsolePollFds(pollfd* fds, int max);
void ConsolePolled(const pollfd* fds, int n);
// The bell, for the attached console too.
void ConsoleBeep();
// The call has ended with the exit code: the attached console is told, the socket and the lock
// file are removed.
void EndConsole(int exitCode);
// The socket and the lock file removed with calls that are safe in a signal handler (for a
// signal that ends the process).
void UnpublishConsoleNow();

}  // namespace host
