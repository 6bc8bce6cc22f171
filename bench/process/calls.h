// Calls of the built program, driven from outside as a BBS and its callers would: a parent
// door's directory with its grid and player files, the program beside its info file, and the
// caller on an inherited socket (SLX_COM1=fd:N) or the sysop at a terminal of its own (a pty).
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/cpu_time.h"

namespace bench {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d);
double Millis(Clock::duration d);

// A parent door's directory made for the measurements, under a fresh temporary directory:
//   <root>/L/GRID.DAT, PLAYER.DAT, SLX/slx, SLX/INFO.1   a local call (port 0)
//   <root>/R/...                                          a remote call on COM1
// Grid 1 is a full board on which the red block L can slide one cell right and back.
struct Layout {
  std::string Root;
  std::string LocalDir;   // the program's directory of a local call
  std::string RemoteDir;  // the program's directory of a remote call
};
Layout MakeLayout(const std::string& program);
void RemoveLayout(const Layout& l);

struct Terminal;  // a terminal emulator showing what a pty received

// One running call of the program.
struct Call {
  pid_t Pid = -1;
  int Fd = -1;          // the caller's end of the line, or the terminal's master side
  std::string Output;   // everything received so far
  size_t Mark = 0;      // where the current wait started looking
  std::shared_ptr<Terminal> Screen;  // at a pty: what its screen shows (waits look there)
};

// Environment additions for a call, NAME=VALUE each.
using Settings = std::vector<std::string>;

// A command a call's program runs under (/usr/bin/time -v -o FILE, strace ...): its words, the
// program's path then following them.
using Wrapper = std::vector<std::string>;
Wrapper TimeReport(const std::string& file);  // /usr/bin/time -v, its report in file

// A remote call on a socket pair (the caller's end is kept); its console is the sysop's only if
// the settings give it none. `line` may name an already connected socket to hand over instead.
// Every call runs with the layout's root as its drive C: (short DOS paths, as the sysop's guide
// has it) and every COM port but COM1 set to nothing (none of them is ever a default device).
Call StartRemote(const std::string& dir, const Settings& settings, int line = -1, const Wrapper& under = {});
// A connected pair of TCP sockets on 127.0.0.1, without Nagle's delay on the caller's side.
void TcpPair(int& ours, int& theirs);
// The peak resident memory in KiB that a report of /usr/bin/time -v gives.
double PeakResidentKiB(const std::string& timeReport);
// A local call at a pty of 80 x 25 (TERM=xterm-256color), every COM port set to nothing; the
// settings it runs with, for a call started another way.
Call StartLocal(const std::string& dir, const Settings& settings);
Settings LocalSettings(const std::string& dir, const Settings& settings);
// Any program at a pty of 80 x 25, in dir, with its arguments: the start-up's reference, and the
// launcher.
Call StartAtPty(const std::string& program, const std::string& dir, const Settings& settings,
                const std::vector<std::string>& args = {});

// Reads what has arrived (without waiting); false once the line or terminal has ended.
bool ReadAvailable(Call& c);
// Waits until the output from the call's mark on holds the text (at a pty: until its screen
// shows it); the time it was seen, or false after the time-out. The mark then moves past the
// text.
bool WaitFor(Call& c, const std::string& text, double timeoutSeconds, Clock::time_point* seen = nullptr);
// Reads from every call for the given time, so that none is held up by a full buffer.
void DrainFor(std::vector<Call*>& calls, double seconds);
void Send(Call& c, const std::string& bytes);
// SIGTERM, then waits for the end (SIGKILL after two seconds).
void Stop(Call& c);

// Every process started here and not yet stopped is remembered; StopAll ends them (after a
// measurement failed half-way).
void Remember(pid_t pid);
void Forget(pid_t pid);  // it has ended and been waited for
void StopAll();

}  // namespace bench
